// Making and taking back moves with every derived quantity kept up to date.
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

constexpr int rowoffset[3] = {0, 0, 6};
constexpr int forwardstep[3] = {0, 16, -16};
constexpr int pawnattackbonus[3] = {0, 10, 50};

inline int normalisekey(int key) {
  // A move changes a key by a few table values, so one step nearly always
  // brings it back into range.
  if (key < 0) key += KEYRANGE;
  if (key >= KEYRANGE) key -= KEYRANGE;
  if (key >= 0 && key < KEYRANGE) return key;
  while (key < 0) key += KEYRANGE;
  return key % KEYRANGE;
}

}  // namespace

void playmove(int colour, const Move& move) {
  Header& h = board.h;
  const int opp = opponent[colour];
  const int p = move.piece;
  const int from = move.from;
  const int to = move.to;
  const int row = p + rowoffset[colour];
  const int(&t0)[16][128] = transtindex[0];
  const int(&t1)[16][128] = transtindex[1];

  h.ply += 1;
  h.material[opp] -= piecevalue[board.sq[to].type];
  board.sq[to] = board.sq[from];
  board.sq[from] = emptysquare;
  h.posscore[colour] += sv[colour][p][to] - sv[colour][p][from];
  int k0 = h.transindex + t0[row][to] - t0[row][from] + t0[0][from];
  int k1 = h.boardhash + t1[row][to] - t1[row][from] + t1[0][from];

  if (move.captured > 0) {
    const int crow = move.captured + rowoffset[opp];
    h.posscore[opp] -= sv[opp][move.captured][to];
    k0 -= t0[crow][to];
    k1 -= t1[crow][to];
    piecetable[opp][move.cindex] = -1;
    if (move.captured == PAWN) pawnfield[opp][file(to)] -= 1;
    if (p == PAWN) {
      pawnfield[colour][file(to)] += 1;
      pawnfield[colour][file(from)] -= 1;
    }
  } else {
    k0 -= t0[0][to];
    k1 -= t1[0][to];
  }
  piecetable[colour][move.pindex] = to;

  if (move.special == -1) {
    // The victim stands beside the mover's origin, where the double step ended.
    board.sq[h.epsquare] = emptysquare;
    h.material[opp] -= 100;
    piecetable[opp][move.cindex] = -1;
  }
  h.epsquare = -1;

  if (p == KING) {
    const int dist = to - from;
    if (dist == 2 || dist == -2) {
      const int rookfrom = to > from ? to + 1 : to - 2;
      const int rookto = to > from ? from + 1 : from - 1;
      board.sq[rookto] = board.sq[rookfrom];
      board.sq[rookfrom] = emptysquare;
      piecetable[colour][board.sq[rookto].index] = rookto;
      h.posscore[colour] += 20;
    }
    h.castlek[colour] = 0;
    h.castleq[colour] = 0;
  } else if (p == PAWN) {
    if (move.special > 0) {
      const int prow = move.special + rowoffset[colour];
      const int pawnrow = PAWN + rowoffset[colour];
      pawnfield[colour][file(to)] -= 1;
      board.sq[to].type = move.special;
      h.material[colour] += piecevalue[move.special] - 100;
      k0 += t0[prow][to] - t0[pawnrow][to];
      k1 += t1[prow][to] - t1[pawnrow][to];
    }
    if (to - from == 32 || to - from == -32) h.epsquare = to;
    const int ahead = to + forwardstep[colour];
    int n = 0;
    for (int q : {ahead - 1, ahead + 1})
      if (onboard(q) && board.sq[q].colour == opp && board.sq[q].type > PAWN) ++n;
    h.posscore[colour] += pawnattackbonus[n];
    h.fiftybase = h.ply;
  } else if (p == ROOK) {
    // Only the rook that left its corner loses the right: another rook on
    // the same file may come and go while the corner rook stays.
    const int corner = colour == WHITE ? 0 : 112;
    if (from == corner) h.castleq[colour] = 0;
    if (from == corner + 7) h.castlek[colour] = 0;
  }

  if (move.captured != 0) {
    h.fiftybase = h.ply;
    if (to == 112)
      h.castleq[BLACK] = 0;
    else if (to == 119)
      h.castlek[BLACK] = 0;
    else if (to == 0)
      h.castleq[WHITE] = 0;
    else if (to == 7)
      h.castlek[WHITE] = 0;
  }

  h.transindex = normalisekey(k0);
  h.boardhash = normalisekey(k1);
  // Callers keep ply inside the history; the test keeps a broken caller from
  // writing past it.
  if (h.ply < HISTORYROWS) flaglist[h.ply] = h;
}

void unplaymove(int colour, const Move& move) {
  const int opp = opponent[colour];
  const int from = move.from;
  const int to = move.to;

  piecetable[colour][move.pindex] = from;
  board.sq[from] = board.sq[to];
  board.sq[to] = emptysquare;
  if (move.captured > 0) {
    board.sq[to] = {move.captured, move.cindex, opp};
    piecetable[opp][move.cindex] = to;
    if (move.captured == PAWN) pawnfield[opp][file(to)] += 1;
    if (move.piece == PAWN) {
      pawnfield[colour][file(to)] -= 1;
      pawnfield[colour][file(from)] += 1;
    }
  }
  if (move.piece == KING && (to - from == 2 || to - from == -2)) {
    const int rookat = to > from ? to - 1 : to + 1;
    const int rookhome = to > from ? to + 1 : to - 2;
    piecetable[colour][board.sq[rookat].index] = rookhome;
    board.sq[rookhome] = board.sq[rookat];
    board.sq[rookat] = emptysquare;
  }
  if (move.piece == PAWN) {
    if (move.special > 0) {
      board.sq[from].type = PAWN;
      pawnfield[colour][file(to)] += 1;
    } else if (move.special == -1) {
      const int v = to - forwardstep[colour];
      board.sq[v] = {move.captured, move.cindex, opp};
      board.sq[to] = emptysquare;
      piecetable[opp][move.cindex] = v;
    }
  }
}
