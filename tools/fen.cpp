/*
 * Turns text into positions on the one global board and walks legal moves from there. loadfen
 * empties what initboard set up, reads the fields from left to right and places pieces only after
 * the whole placement field has passed its checks; keys and history rows come last because they
 * are taken from the finished position. playline and perft both draw on genmoves: the first
 * matches typed squares against the list, the second plays and takes back each entry.
 */
#include "fen.h"

#include <cctype>
#include <cstring>

#include "driver/driver.h"
#include "eval/eval.h"

namespace {

int typeofletter(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'p': return PAWN;
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    case 'k': return KING;
    default: return 0;
  }
}

// Piece index a piece would have on this square in the initial position.
int homeindex(int type, int colour, int sq) {
  const int f = file(sq), r = rank(sq);
  const int backrank = colour == WHITE ? 0 : 7;
  switch (type) {
    case KING: return 0;
    case QUEEN: return 1;
    case ROOK: return r == backrank ? (f == 0 ? 2 : f == 7 ? 3 : -1) : -1;
    case BISHOP: return r == backrank ? (f == 2 ? 4 : f == 5 ? 5 : -1) : -1;
    case KNIGHT: return r == backrank ? (f == 1 ? 6 : f == 6 ? 7 : -1) : -1;
    // The rank is ignored, so two pawns of one colour on a file ask for the same index and the
    // later one waits for the second pass.
    case PAWN: return 8 + f;
    default: return -1;
  }
}

constexpr int startmaterial[7] = {0, 100, 300, 300, 500, 900, 0};

}  // namespace

bool loadfen(const char* fen, int* side) {
  initboard();  // constants, gamestate, header defaults
  for (Square& s : board.sq) s = {0, -1, 0};
  for (int c = 0; c < 3; ++c) {
    for (int& p : piecetable[c]) p = -1;
    for (int& n : pawnfield[c]) n = 0;
  }
  Header& h = board.h;
  h.material[WHITE] = h.material[BLACK] = 0;
  h.posscore[WHITE] = h.posscore[BLACK] = 0;
  h.castlek[WHITE] = h.castlek[BLACK] = h.castleq[WHITE] = h.castleq[BLACK] = 0;

  // First pass places pieces whose home index is free; the second the rest.
  struct Placed { int sq, type, colour; } placed[64];
  int count = 0;
  const char* p = fen;
  int r = 7, f = 0;
  for (; *p != '\0' && *p != ' '; ++p) {
    const char c = *p;
    if (c == '/') {
      // A rank must fill exactly eight files before the slash, and no slash may follow the first
      // rank.
      if (f != 8 || r == 0) return false;
      --r;
      f = 0;
    } else if (c >= '1' && c <= '8') {
      f += c - '0';
      if (f > 8) return false;
    } else {
      const int type = typeofletter(c);
      if (type == 0 || f > 7) return false;
      const int colour = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
      if (type == PAWN && (r == 0 || r == 7)) return false;
      // Squares are 16 * rank + file, so e4 is 16 * 3 + 4 = 52. The file check above caps a rank
      // at eight pieces, which keeps count within 64.
      placed[count++] = {16 * r + f, type, colour};
      ++f;
    }
  }
  if (r != 0 || f != 8) return false;
  int pieces[3] = {0, 0, 0}, kings[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    ++pieces[placed[i].colour];
    if (placed[i].type == KING) ++kings[placed[i].colour];
  }
  // With one king on index 0 and at most 15 other pieces, the search for a free index from 15 down
  // to 1 below cannot come up empty.
  if (pieces[WHITE] > 16 || pieces[BLACK] > 16 || kings[WHITE] != 1 || kings[BLACK] != 1)
    return false;

  bool done[64] = {};
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      if (done[i]) continue;
      const Placed& pl = placed[i];
      int index = homeindex(pl.type, pl.colour, pl.sq);
      if (index >= 0 && piecetable[pl.colour][index] != -1) index = -1;
      if (index < 0) {
        if (pass == 0) continue;
        // Promoted or moved pieces: the highest free index, so pawns keep theirs.
        for (int j = 15; j >= 1 && index < 0; --j)
          if (piecetable[pl.colour][j] == -1) index = j;
      }
      done[i] = true;
      piecetable[pl.colour][index] = pl.sq;
      board.sq[pl.sq] = {pl.type, index, pl.colour};
      if (pl.type == PAWN) ++pawnfield[pl.colour][file(pl.sq)];
      h.material[pl.colour] += startmaterial[pl.type];
    }

  while (*p == ' ') ++p;
  if (*p == 'w')
    *side = WHITE;
  else if (*p == 'b')
    *side = BLACK;
  else
    return false;
  ++p;
  while (*p == ' ') ++p;
  for (; *p != '\0' && *p != ' '; ++p) {
    const auto right = [&](int colour, int kingsq, int rooksq) {
      // A right is granted only with king and rook on these squares (4 and 7 are e1 and h1);
      // otherwise the letter is accepted but the right stays off.
      return board.sq[kingsq].type == KING && board.sq[kingsq].colour == colour &&
             board.sq[rooksq].type == ROOK && board.sq[rooksq].colour == colour;
    };
    switch (*p) {
      case 'K': h.castlek[WHITE] = right(WHITE, 4, 7); break;
      case 'Q': h.castleq[WHITE] = right(WHITE, 4, 0); break;
      case 'k': h.castlek[BLACK] = right(BLACK, 116, 119); break;
      case 'q': h.castleq[BLACK] = right(BLACK, 116, 112); break;
      case '-': break;
      default: return false;
    }
  }
  while (*p == ' ') ++p;
  h.epsquare = -1;
  if (*p >= 'a' && *p <= 'h' && (p[1] == '3' || p[1] == '6')) {
    const int target = (*p - 'a') + 16 * (p[1] - '1');
    // The pawn that advanced stands one rank beyond the passed-over square.
    h.epsquare = p[1] == '3' ? target + 16 : target - 16;
    p += 2;
  } else if (*p == '-') {
    ++p;
  }
  while (*p == ' ') ++p;
  int halfmoves = 0;
  while (*p >= '0' && *p <= '9') halfmoves = halfmoves * 10 + (*p++ - '0');
  if (halfmoves > 99) halfmoves = 99;
  // Plies count from 0; the fifty-move base lies halfmoves behind.
  h.ply = halfmoves + 1;
  h.fiftybase = 1;
  h.transindex = keyfromscratch(0);
  h.boardhash = keyfromscratch(1);
  // No earlier position of the game is known: rows that match no key.
  for (int k = 0; k < h.ply; ++k) {
    flaglist[k] = h;
    flaglist[k].transindex = -1;
  }
  flaglist[h.ply] = h;
  return true;
}

bool playline(const char* moves, int* side) {
  const char* p = moves;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == '\0') return true;
    // Guards the four characters read below against running past the end of the string.
    if (std::strlen(p) < 4) return false;
    const int from = (p[0] - 'a') + 16 * (p[1] - '1');
    const int to = (p[2] - 'a') + 16 * (p[3] - '1');
    p += 4;
    int promo = QUEEN;
    if (*p != ' ' && *p != '\0') {
      promo = typeofletter(*p);
      ++p;
    }
    MoveList list;
    list.last = -1;
    genmoves(*side, list);
    int found = -1;
    for (int i = 0; i <= list.last; ++i) {
      const Move& m = list.moves[i];
      // Moves with a positive special must match the promotion piece, which is a queen when no
      // fifth letter is given.
      if (m.from == from && m.to == to && (m.special <= 0 || m.special == promo)) found = i;
    }
    if (found < 0) return false;
    // Both history rows belong to the ply before the move, so they are written before playmove
    // changes the header.
    oldmoves[board.h.ply] = list.moves[found];
    flaglist[board.h.ply] = board.h;
    playmove(*side, list.moves[found]);
    *side = opponent[*side];
  }
}

std::uint64_t perft(int side, int depth) {
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  // At depth 1 the list length is the leaf count, so the last moves are counted without being
  // played.
  if (depth <= 1) return depth <= 0 ? 1 : static_cast<std::uint64_t>(list.last + 1);
  std::uint64_t total = 0;
  for (int i = 0; i <= list.last; ++i) {
    const Header saved = board.h;
    playmove(side, list.moves[i]);
    total += perft(opponent[side], depth - 1);
    unplaymove(side, list.moves[i]);
    // The whole header is put back from the copy after unplaymove, so the next sibling starts from
    // the same state.
    board.h = saved;
  }
  return total;
}
