// Legal move generation in its fixed order, and the ordering of the list.
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// What the legality test knows of the position being generated for.
LegalContext context;
// Set while generating pseudo-legal moves: the test is left to the caller.
bool deferred = false;
// A pseudo-legal list ran out of room.
bool overflowed = false;

constexpr int knightdirs[8] = {31, 33, 18, -14, -31, -33, -18, 14};
constexpr int kingdirs[8] = {16, 17, 1, -17, -16, -15, -1, 15};
constexpr int bishopdirs[4] = {15, 17, -17, -15};
constexpr int rookdirs[4] = {16, 1, -16, -1};

// Would colour's king stand attacked after the move? Plays only what the
// check test reads (squares and piece table), so the answer is that of a full
// playmove/unplaymove pair at a fraction of the cost.
bool attackedafter(int colour, const Move& m) {
  if (m.special == CASTLING) {
    placecastle(colour, m);
    const bool attacked = incheck(colour, castledking(m)) != 0;
    liftcastle(colour, m);
    return attacked;
  }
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

// The same answer when the king was not attacked before the move and the
// mover is neither the king nor an en-passant capturer: then only the line
// from the king through the vacated origin can have opened.
bool openedline(int colour, const Move& m, int king) {
  const AttackEntry& e = attacktab[m.from - king + 128];
  constexpr int sliders = (1 << BISHOP) | (1 << ROOK);
  if ((e.mask & sliders) == 0) return false;
  const int step = e.step;
  int s = king + step;
  for (;; s += step) {
    if (!onboard(s) || s == m.to) return false;
    if (s != m.from && board.sq[s].colour != 0) break;
  }
  const Square& a = board.sq[s];
  if (a.colour != opponent[colour]) return false;
  const int linetype = (e.mask & (1 << BISHOP)) ? BISHOP : ROOK;
  return a.type == QUEEN || a.type == linetype;
}

// The legality test: full when the king is in check, moves, or an en-passant
// capture may open two lines at once; otherwise the one line it can open.
inline bool illegal(int colour, const Move& m, const LegalContext& ctx) {
  const bool full = ctx.checked || m.piece == KING || m.special == -1;
  return full ? attackedafter(colour, m) : openedline(colour, m, ctx.king);
}

inline void take(int colour, Move& m, MoveList& list) {
  if (!deferred) {
    addmove(colour, m, list, context);
    return;
  }
  if (list.last + 1 >= MAXMOVES) {
    overflowed = true;
    return;
  }
  m.score = static_cast<int>(movehist[histindex(m.from, m.to)]);
  list.moves[++list.last] = m;
}

inline void offer(int colour, MoveList& list, int from, int to, int special) {
  const Square& mover = board.sq[from];
  const Square& target = board.sq[to];
  Move m{mover.type, mover.index, from, to, target.type, target.index, special, 0};
  take(colour, m, list);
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
  const bool checked = context.checked;
  if (board.h.castlek[colour] == 1 && board.sq[k + 1].type == 0 && board.sq[k + 2].type == 0 &&
      !checked && !incheck(colour, k + 1) && !incheck(colour, k + 2))
    offer(colour, list, k, k + 2, 0);
  if (board.h.castleq[colour] == 1 && board.sq[k - 1].type == 0 && board.sq[k - 2].type == 0 &&
      board.sq[k - 3].type == 0 && !checked && !incheck(colour, k - 1) &&
      !incheck(colour, k - 2))
    offer(colour, list, k, k - 2, 0);
}

// Chess960: king and rook land where standard castling puts them. Every
// square either crosses or lands on is empty but for the two, and the king
// is not in check and crosses no attacked square; attacks that only the
// rook's leaving opens are left to the legality test of the whole move.
void castlemoves960(int colour, MoveList& list) {
  const int k = piecetable[colour][0];
  if (context.checked) return;
  for (int side = 0; side < 2; ++side) {
    if ((side == 0 ? board.h.castlek[colour] : board.h.castleq[colour]) != 1) continue;
    const int r = castlerook[colour][side];
    if (r < 0 || board.sq[r].type != ROOK || board.sq[r].colour != colour) continue;
    const Move m{KING, board.sq[k].index, k, r, 0, -1, CASTLING, 0};
    const int kd = castledking(m), rd = castledrook(m);
    int lo = k < r ? k : r, hi = k < r ? r : k;
    for (int s : {kd, rd}) {
      if (s < lo) lo = s;
      if (s > hi) hi = s;
    }
    bool free = true;
    for (int s = lo; s <= hi && free; ++s) free = s == k || s == r || board.sq[s].type == 0;
    const int step = kd > k ? 1 : -1;
    for (int s = k; s != kd && free;) {
      s += step;
      free = !incheck(colour, s);
    }
    if (!free) continue;
    Move scratch = m;
    take(colour, scratch, list);
  }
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
      take(colour, m, list);
    }
  }
}

}  // namespace

LegalContext legalcontext(int colour) {
  const int king = piecetable[colour][0];
  return {king, incheck(colour, king) != 0};
}

void addmove(int colour, Move& move, MoveList& list, const LegalContext& ctx) {
  if (illegal(colour, move, ctx)) return;
  move.score = static_cast<int>(movehist[histindex(move.from, move.to)]);
  if (list.last + 1 >= MAXMOVES) return;  // no chess position has this many
  list.moves[++list.last] = move;
}

void addmove(int colour, Move& move, MoveList& list) {
  if (attackedafter(colour, move)) return;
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
  const int n = list.last + 1;
  if (n < 2) return;
  std::uint64_t keys[MAXMOVES];
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    keys[i] = orderkey(list.moves[i], i);
    if (i > 0 && keys[i] > keys[i - 1]) sorted = false;
  }
  if (sorted) return;
  sortkeys(keys, n);
  MoveList copied;
  std::memcpy(copied.moves, list.moves, sizeof(Move) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) list.moves[i] = keyedmove(copied, keys[i]);
}

void genmoves(int colour, MoveList& list) { genmoves(colour, list, legalcontext(colour)); }

void genmoves(int colour, MoveList& list, const LegalContext& ctx) {
  genmovesunordered(colour, list, ctx);
  sortmoves(list);
}

bool illegalmove(int colour, const Move& move, const LegalContext& ctx) {
  return illegal(colour, move, ctx);
}

bool genmovespseudo(int colour, MoveList& list, const LegalContext& ctx) {
  deferred = true;
  overflowed = false;
  genmovesunordered(colour, list, ctx);
  deferred = false;
  return !overflowed;
}

void genmovesunordered(int colour, MoveList& list, const LegalContext& ctx) {
  context = ctx;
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
        if (castle960)
          castlemoves960(colour, list);
        else
          castlemoves(colour, list);
        break;
      default: break;
    }
  }
}
