// Before every computer move: age the history, advance the game phase, and
// rebuild the square values in force from the base tables and the position.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

// Prepares the tables the next search reads. Phase changes rewrite oldsv for good, while
// adjustments for the current position go into sv, a fresh copy made on each call. minefield is
// built up from king distance, pawn attacks and enemy moves before it is added to sv.
int kingdistance(int a, int b) {
  const int df = std::abs(a % 16 - b % 16);
  const int dr = std::abs(a / 16 - b / 16);
  return df > dr ? df : dr;
}

// Charges mover's moves to the other side's field, once per move: two knight moves to one square
// cost 10. Pawn and king moves weigh 0.
void subtractenemymoves(int mover) {
  MoveList list;
  list.last = -1;
  genmoves(mover, list);
  int* field = minefield[opponent[mover]];
  for (int i = 0; i <= list.last; ++i)
    field[list.moves[i].to] -= mineweight[static_cast<std::size_t>(list.moves[i].piece)];
}

}  // namespace

void updatesquaretable() {
  // Dividing by 16 lets old counts fade: 100 becomes 6, and anything below 16 becomes 0.
  for (unsigned& h : movehist) h >>= 4;

  // Leaving phase 0 here keeps the queen values from doubling again on the next call.
  if (board.h.ply > 20 && gamestate == 0) {
    for (int c = WHITE; c <= BLACK; ++c)
      for (int s = 0; s < 128; ++s)
        if (onboard(s)) oldsv[c][QUEEN][s] *= 2;
    gamestate = 1;
  }

  // Kings now belong in the centre: rank index 3, file 4 is worth 4 * 5 = 20, a corner 1.
  if (board.h.material[WHITE] <= 1499 && board.h.material[BLACK] <= 1499 && gamestate <= 1) {
    for (int r = 0; r < 8; ++r)
      for (int f = 0; f < 8; ++f) {
        const auto fi = static_cast<std::size_t>(f);
        oldsv[WHITE][KING][16 * r + f] = endkingrank[static_cast<std::size_t>(r)] * filefactor[fi];
        oldsv[BLACK][KING][16 * r + f] =
            endkingrank[static_cast<std::size_t>(7 - r)] * filefactor[fi];
      }
    gamestate = 2;
    for (int t = 0; t < 7; ++t) piecevalue[t] = endgamevalue[static_cast<std::size_t>(t)];
  }

  // Must follow the phase changes to oldsv and precede the edits to sv.
  std::memcpy(sv, oldsv, sizeof sv);
  if (board.h.material[compplayer] >= 500 && board.h.material[opponent[compplayer]] <= 299) {
    gamestate = 3;
  } else if (gamestate == 0) {
    sv[WHITE][KNIGHT][1] -= 5;
    sv[WHITE][KNIGHT][6] -= 5;
    sv[WHITE][BISHOP][2] -= 5;
    sv[WHITE][BISHOP][5] -= 5;
    sv[BLACK][KNIGHT][113] -= 5;
    sv[BLACK][KNIGHT][118] -= 5;
    sv[BLACK][BISHOP][114] -= 5;
    sv[BLACK][BISHOP][117] -= 5;
  }

  const int kw = piecetable[WHITE][0];
  const int kb = piecetable[BLACK][0];
  // Squares beside the enemy king get 7, the farthest on the board 1; off-board columns can go
  // negative and are clamped to 0.
  for (int j = 0; j < 128; ++j) {
    const int w = 8 - kingdistance(j, kb);
    const int b = 8 - kingdistance(j, kw);
    minefield[WHITE][j] = w > 0 ? w : 0;
    minefield[BLACK][j] = b > 0 ? b : 0;
  }

  for (int j = 0; j < 128; ++j) {
    if (board.sq[j].type != PAWN) continue;
    const int c = board.sq[j].colour;
    const int d = opponent[c];
    const int fwd = c == WHITE ? 16 : -16;
    // Pawns never stand on their last rank, so both targets are on the grid.
    if (onboard(j - 1)) minefield[d][(j + fwd - 1) & 127] -= 10;
    if (onboard(j + 1)) minefield[d][(j + fwd + 1) & 127] -= 10;
  }

  subtractenemymoves(WHITE);
  subtractenemymoves(BLACK);

  // Pawns and kings keep their base values; only knights to queens feel the minefield.
  for (int c = WHITE; c <= BLACK; ++c)
    for (int j = 0; j < 128; ++j)
      for (int t = KNIGHT; t <= QUEEN; ++t) sv[c][t][j] += minefield[c][j];
}
