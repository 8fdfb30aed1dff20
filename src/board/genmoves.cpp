// Legal move generation in its fixed order, and the ordering of the list.
#include "board/board.h"
#include "eval/eval.h"

namespace {

constexpr int knightdirs[8] = {31, 33, 18, -14, -31, -33, -18, 14};
constexpr int kingdirs[8] = {16, 17, 1, -17, -16, -15, -1, 15};
constexpr int bishopdirs[4] = {15, 17, -17, -15};
constexpr int rookdirs[4] = {16, 1, -16, -1};

// Would colour's king stand attacked after the move? Plays only what the
// check test reads (squares and piece table), so the answer is that of a full
// playmove/unplaymove pair at a fraction of the cost.
bool leavesincheck(int colour, const Move& m) {
  const int opp = opponent[colour];
  const int from = m.from;
  const int to = m.to;
  const Square atto = board.sq[to];
  board.sq[to] = board.sq[from];
  board.sq[from] = emptysquare;
  if (m.captured > 0) piecetable[opp][m.cindex] = -1;
  piecetable[colour][m.pindex] = to;
  int epvictim = -1;
  Square victim{};
  if (m.special == -1) {
    epvictim = board.h.epsquare;
    victim = board.sq[epvictim];
    board.sq[epvictim] = emptysquare;
  }
  int rookfrom = -1, rookto = -1;
  if (m.piece == KING && (to - from == 2 || to - from == -2)) {
    rookfrom = to > from ? to + 1 : to - 2;
    rookto = to > from ? from + 1 : from - 1;
    board.sq[rookto] = board.sq[rookfrom];
    board.sq[rookfrom] = emptysquare;
  }

  const bool attacked = incheck(colour, piecetable[colour][0]) != 0;

  if (rookfrom >= 0) {
    board.sq[rookfrom] = board.sq[rookto];
    board.sq[rookto] = emptysquare;
  }
  if (epvictim >= 0) {
    board.sq[epvictim] = victim;
    piecetable[opp][m.cindex] = epvictim;
  } else if (m.captured > 0) {
    piecetable[opp][m.cindex] = to;
  }
  piecetable[colour][m.pindex] = from;
  board.sq[from] = board.sq[to];
  board.sq[to] = atto;
  return attacked;
}

inline void offer(int colour, MoveList& list, int from, int to, int special) {
  const Square& mover = board.sq[from];
  const Square& target = board.sq[to];
  Move m{mover.type, mover.index, from, to, target.type, target.index, special, 0};
  addmove(colour, m, list);
}

void slidermoves(int colour, MoveList& list, int square, const int* dirs) {
  for (int i = 0; i < 4; ++i) {
    const int d = dirs[i];
    for (int t = square + d; onboard(t); t += d) {
      const int c = board.sq[t].colour;
      if (c == 0) {
        offer(colour, list, square, t, 0);
        continue;
      }
      if (c != colour) offer(colour, list, square, t, 0);
      break;
    }
  }
}

void stepmoves(int colour, MoveList& list, int square, const int* dirs) {
  for (int i = 0; i < 8; ++i) {
    const int t = square + dirs[i];
    if (onboard(t) && board.sq[t].colour != colour) offer(colour, list, square, t, 0);
  }
}

void castlemoves(int colour, MoveList& list) {
  const int k = piecetable[colour][0];
  if (board.h.castlek[colour] == 1 && board.sq[k + 1].type == 0 && board.sq[k + 2].type == 0 &&
      !incheck(colour, k) && !incheck(colour, k + 1) && !incheck(colour, k + 2))
    offer(colour, list, k, k + 2, 0);
  if (board.h.castleq[colour] == 1 && board.sq[k - 1].type == 0 && board.sq[k - 2].type == 0 &&
      board.sq[k - 3].type == 0 && !incheck(colour, k) && !incheck(colour, k - 1) &&
      !incheck(colour, k - 2))
    offer(colour, list, k, k - 2, 0);
}

void promotions(int colour, MoveList& list, int from, int to) {
  for (int special = KNIGHT; special <= QUEEN; ++special) offer(colour, list, from, to, special);
}

void pawnmoves(int colour, MoveList& list, int s) {
  const int f = colour == WHITE ? 16 : -16;
  const int promorank = colour == WHITE ? 7 : 0;
  const int startrank = colour == WHITE ? 1 : 6;
  const int opp = opponent[colour];

  const int t = s + f;
  if (board.sq[t].colour == 0) {
    if (rank(t) == promorank) {
      promotions(colour, list, s, t);
    } else {
      offer(colour, list, s, t, 0);
      if (rank(s) == startrank && board.sq[t + f].colour == 0) offer(colour, list, s, t + f, 0);
    }
  }
  for (int c : {t - 1, t + 1}) {
    if (!onboard(c) || board.sq[c].colour != opp) continue;
    if (rank(c) == promorank)
      promotions(colour, list, s, c);
    else
      offer(colour, list, s, c, 0);
  }
  const int ep = board.h.epsquare;
  if (ep == s - 1 || ep == s + 1) {
    if (board.sq[ep].colour == opp) {
      const Square& victim = board.sq[ep];
      Move m{PAWN, board.sq[s].index, s, ep + f, victim.type, victim.index, -1, 0};
      addmove(colour, m, list);
    }
  }
}

}  // namespace

void addmove(int colour, Move& move, MoveList& list) {
  if (leavesincheck(colour, move)) return;
  move.score = static_cast<int>(movehist[histindex(move.from, move.to)]);
  if (list.last + 1 >= MAXMOVES) return;  // no chess position has this many
  list.moves[++list.last] = move;
}

void bishopmoves(int colour, MoveList& list, int square) {
  slidermoves(colour, list, square, bishopdirs);
}

void rookmoves(int colour, MoveList& list, int square) {
  slidermoves(colour, list, square, rookdirs);
}

int capcompare(const Move& a, const Move& b) {
  if (a.captured < b.captured) return 1;
  if (a.captured > b.captured) return -1;
  if (a.score < b.score) return 1;
  if (a.score > b.score) return -1;
  return 0;
}

void sortmoves(MoveList& list) {
  // Insertion sort: stable, allocation-free, and near-linear on the short,
  // mostly ordered lists the generators produce.
  Move* m = list.moves;
  for (int i = 1; i <= list.last; ++i) {
    const Move key = m[i];
    int j = i - 1;
    while (j >= 0 && capcompare(m[j], key) > 0) {
      m[j + 1] = m[j];
      --j;
    }
    m[j + 1] = key;
  }
}

void genmoves(int colour, MoveList& list) {
  for (int i = 0; i < 16; ++i) {
    const int s = piecetable[colour][i];
    if (s < 0) continue;
    switch (board.sq[s].type) {
      case PAWN: pawnmoves(colour, list, s); break;
      case KNIGHT: stepmoves(colour, list, s, knightdirs); break;
      case BISHOP: bishopmoves(colour, list, s); break;
      case ROOK: rookmoves(colour, list, s); break;
      case QUEEN:
        bishopmoves(colour, list, s);
        rookmoves(colour, list, s);
        break;
      case KING:
        stepmoves(colour, list, s, kingdirs);
        castlemoves(colour, list);
        break;
      default: break;
    }
  }
  sortmoves(list);
}
