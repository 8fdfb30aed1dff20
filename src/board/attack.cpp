// Which piece types attack across a square difference, and the check test.
#include "board/board.h"

AttackEntry attacktab[256];

namespace {
constexpr int knightdirs[8] = {31, 33, 18, -14, -31, -33, -18, 14};
constexpr int kingdirs[8] = {16, 17, 1, -17, -16, -15, -1, 15};
constexpr int bishopdirs[4] = {15, 17, -17, -15};
constexpr int rookdirs[4] = {16, 1, -16, -1};
}  // namespace

void initattacktab() {
  for (AttackEntry& e : attacktab) e = {0, 0};
  for (int o : knightdirs) {
    attacktab[128 + o].mask += 1 << KNIGHT;
    attacktab[128 + o].step = o;
  }
  for (int o : kingdirs) {
    attacktab[128 + o].mask += 1 << KING;
    attacktab[128 + o].step = o;
  }
  for (int o : bishopdirs)
    for (int k = 1; k <= 7; ++k) {
      attacktab[128 + k * o].mask += (1 << BISHOP) + (1 << QUEEN);
      attacktab[128 + k * o].step = o;
    }
  for (int o : rookdirs)
    for (int k = 1; k <= 7; ++k) {
      attacktab[128 + k * o].mask += (1 << ROOK) + (1 << QUEEN);
      attacktab[128 + k * o].step = o;
    }
}

int canattack(int a, int t) {
  const int type = board.sq[a].type;
  const AttackEntry& e = attacktab[a - t + 128];
  if ((e.mask & (1 << type)) == 0) return 0;
  if (type != BISHOP && type != ROOK && type != QUEEN) return 1;
  int s = t + e.step;
  while (onboard(s) && board.sq[s].colour == 0) s += e.step;
  return s == a ? 1 : 0;
}

namespace {

// The piece-by-piece test, for a square off the grid.
int incheckbypieces(int colour, int square) {
  const int forward = colour == WHITE ? 16 : -16;
  const int opp = opponent[colour];
  for (int p : {square + forward - 1, square + forward + 1})
    if (onboard(p) && board.sq[p].colour == opp && board.sq[p].type == PAWN) return 1;
  for (int i = 0; i < 16; ++i) {
    const int a = piecetable[opp][i];
    if (a >= 0 && canattack(a, square)) return 1;
  }
  return 0;
}

// Does the first piece along d from square belong to opp and move like
// `line` (or a queen, or a king next door)?
inline bool rayattack(int square, int d, int opp, int line) {
  int t = square + d;
  if (!onboard(t)) return false;
  const Square* q = &board.sq[t];
  if (q->colour != 0) return q->colour == opp && (q->type == line || q->type == QUEEN || q->type == KING);
  for (t += d; onboard(t); t += d) {
    q = &board.sq[t];
    if (q->colour != 0) return q->colour == opp && (q->type == line || q->type == QUEEN);
  }
  return false;
}

}  // namespace

// Looks outward from the square instead of visiting every enemy piece: the
// answer is the same, since every piece on the board is in the piece table.
int incheck(int colour, int square) {
  if (!onboard(square)) return incheckbypieces(colour, square);
  const int forward = colour == WHITE ? 16 : -16;
  const int opp = opponent[colour];
  for (int p : {square + forward - 1, square + forward + 1})
    if (onboard(p) && board.sq[p].colour == opp && board.sq[p].type == PAWN) return 1;
  for (int d : knightdirs) {
    const int t = square + d;
    if (onboard(t) && board.sq[t].colour == opp && board.sq[t].type == KNIGHT) return 1;
  }
  for (int d : bishopdirs)
    if (rayattack(square, d, opp, BISHOP)) return 1;
  for (int d : rookdirs)
    if (rayattack(square, d, opp, ROOK)) return 1;
  return 0;
}
