// The position, its keys and the constant records; the initial position.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

Board board;
int piecetable[3][16];
int pawnfield[3][8];
int transtindex[2][16][128];
Square emptysquare{0, -1, 0};
int nocapture[2]{0, -1};
Move emptymove{0, 0, -1, -1, 0, 0, 0, 0};
bool chess960 = false;
bool castle960 = false;
int castlerook[3][2] = {{-1, -1}, {7, 0}, {119, 112}};
int plyoffset = 0;

void setchess960(bool on) {
  chess960 = on;
  // A position read with rights off the corners keeps castling by that rule.
  bool standard = true;
  for (int c = WHITE; c <= BLACK; ++c) {
    const int home = c == WHITE ? 0 : 112;
    const Header& h = board.h;
    if (!h.castlek[c] && !h.castleq[c]) continue;
    standard = standard && piecetable[c][0] == home + 4 &&
               (!h.castlek[c] || castlerook[c][0] == home + 7) &&
               (!h.castleq[c] || castlerook[c][1] == home);
  }
  castle960 = on || !standard;
}

namespace {

// Key row of a square's content: 0 empty, type for White, type + 6 for Black.
int keyrow(const Square& s) { return s.colour == BLACK ? s.type + 6 : s.type; }

}  // namespace

void drawkeys() {
  // Rows 0..13 of both keys, on-board squares ascending: the order fixes which
  // numbers the evaluation draws later from the same generator.
  for (int k = 0; k < 2; ++k)
    for (int r = 0; r < 14; ++r)
      for (int s = 0; s < 128; ++s)
        if (onboard(s)) transtindex[k][r][s] = drawrandom() % 32768;
}

int keyfromscratch(int k) {
  int sum = 0;
  for (int s = 0; s < 128; ++s)
    if (onboard(s)) sum += transtindex[k][keyrow(board.sq[s])][s];
  return sum % KEYRANGE;
}

void initboard() {
  emptysquare = {0, -1, 0};
  emptymove.from = emptymove.to = -1;
  nocapture[0] = 0;
  nocapture[1] = -1;
  board.h.transindex = board.h.boardhash = 0;
  gamestate = 0;

  for (Square& s : board.sq) s = {0, -1, 0};

  constexpr int backtype[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
  constexpr int backindex[8] = {2, 6, 4, 1, 0, 5, 7, 3};
  for (int f = 0; f < 8; ++f) {
    board.sq[f] = {backtype[f], backindex[f], WHITE};
    board.sq[112 + f] = {backtype[f], backindex[f], BLACK};
    piecetable[WHITE][backindex[f]] = f;
    piecetable[BLACK][backindex[f]] = 112 + f;
    pawnfield[WHITE][f] = pawnfield[BLACK][f] = 1;
  }
  for (int f = 0; f < 8; ++f) {
    board.sq[16 + f] = {PAWN, 8 + f, WHITE};
    board.sq[96 + f] = {PAWN, 8 + f, BLACK};
    piecetable[WHITE][8 + f] = 16 + f;
    piecetable[BLACK][8 + f] = 96 + f;
  }

  Header& h = board.h;
  h.material[WHITE] = h.material[BLACK] = 3900;
  h.ply = 0;
  plyoffset = 0;
  h.fiftybase = 1;
  h.castlek[WHITE] = h.castlek[BLACK] = h.castleq[WHITE] = h.castleq[BLACK] = 1;
  castlerook[WHITE][0] = 7;
  castlerook[WHITE][1] = 0;
  castlerook[BLACK][0] = 119;
  castlerook[BLACK][1] = 112;
  castle960 = chess960;
  h.epsquare = 0;

  h.transindex = keyfromscratch(0);
  h.boardhash = keyfromscratch(1);
}
