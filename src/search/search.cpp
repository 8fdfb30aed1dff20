// Negamax alpha-beta with check extension, quiescence search, draw tests,
// transposition table and history heuristic.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

std::int64_t nodes;
bool (*stoptest)() = nullptr;
bool searchstopped = false;
int maxply = 0;

int stopcountdown = STOPINTERVAL;
std::int64_t movestartms = 0;
bool movetimeup = false;

void checkmovetime(std::int64_t now) { movetimeup = now - movestartms >= running.movetime; }

namespace {

// Out of line: a node pays a test of stoptest and, while it is set, a count.
[[gnu::noinline]] bool pollstop() {
  stopcountdown = STOPINTERVAL;
  checkmovetime(readms());
  if (stoptest()) searchstopped = true;
  return searchstopped;
}

// Is colour's king attacked after the opponent's move m, given that it was
// not attacked before? Only the mover and a line through its origin can
// attack it now; castling and en passant change more and take the full test.
// Every move inside the search is legal, so the condition holds below the
// root's children.
int checkedafter(int colour, int king, const Move* m) {
  if (m == nullptr || m->special < 0 || (m->piece == KING && (m->to - m->from == 2 || m->to - m->from == -2)))
    return incheck(colour, king);
  const int mover = opponent[colour];
  const int to = m->to;
  if (board.sq[to].type == PAWN) {
    const int ahead = to + (mover == WHITE ? 16 : -16);
    if (king == ahead - 1 || king == ahead + 1) return 1;
  } else if (canattack(to, king)) {
    return 1;
  }
  const AttackEntry& e = attacktab[m->from - king + 128];
  constexpr int sliders = (1 << BISHOP) | (1 << ROOK);
  if ((e.mask & sliders) == 0) return 0;
  int s = king + e.step;
  while (onboard(s) && board.sq[s].colour == 0) s += e.step;
  if (!onboard(s) || board.sq[s].colour != mover) return 0;
  const int t = board.sq[s].type;
  return t == QUEEN || t == ((e.mask & (1 << BISHOP)) ? BISHOP : ROOK);
}

// A moveloop over untested moves that found none legal.
constexpr int NOLEGAL = INT_MIN;

// The list comes in generation order and is searched in sorted order: only
// the keys are sorted, the entries stay where they are. Many nodes end at
// their first move, so that one is picked out before the rest are sorted.
// With `untested`, the list is pseudo-legal and each move is tested when its
// turn comes; the test reads only the position, which is the same then.
int moveloop(int side, int depth, int alpha, int beta, PvLine& line, PvLine& child,
             const MoveList& list, int best, unsigned increment, const LegalContext* untested) {
  const int n = list.last + 1;
  std::uint64_t keys[MAXMOVES];
  // The first two moves to search, found without sorting: their children's
  // entries are asked for at once, the later ones two moves ahead, so
  // that each has the time of a search or two to arrive.
  int top = 0, next = -1;
  if (n > 0) keys[0] = orderkey(list.moves[0], 0);
  for (int i = 1; i < n; ++i) {
    keys[i] = orderkey(list.moves[i], i);
    if (keys[i] > keys[top]) {
      next = top;
      top = i;
    } else if (next < 0 || keys[i] > keys[next]) {
      next = i;
    }
  }
  if (n > 0) {
    __builtin_prefetch(transslotafter(side, list.moves[top], depth));
    if (next >= 0) __builtin_prefetch(transslotafter(side, list.moves[next], depth));
    const std::uint64_t k = keys[top];
    keys[top] = keys[0];
    keys[0] = k;
  }
  bool legal = false;
  for (int i = 0; i < n; ++i) {
    if (i == 1) {
      sortkeys(keys + 1, n - 1);
      for (int j = 2; j <= 3 && j < n; ++j) __builtin_prefetch(transslotafter(side, keyedmove(list, keys[j]), depth));
    } else if (i > 1 && i + 2 < n) {
      __builtin_prefetch(transslotafter(side, keyedmove(list, keys[i + 2]), depth));
    }
    const Move& m = keyedmove(list, keys[i]);
    if (untested != nullptr && illegalmove(side, m, *untested)) continue;
    legal = true;
    const Header saved = board.h;
    playmove(side, m);
    int score = 0;
    if (repcount() < 3 && board.h.ply - board.h.fiftybase <= 99) {
      int b = beta;
      bool settled = false;
      int s, f;
      TransPlace at = transplace(depth);
      if (transprobe(at, depth, side, s, f)) {
        child.count = 0;
        score = s;
        if (f == 2 && s > alpha)
          alpha = s;
        else if (f == 1 && s < beta)
          b = s;
        else if (f == 0)
          settled = true;
      }
      if (!settled && alpha < b) {
        score = -search(side, depth - 1, -b, -alpha, child, &m);
        if (!searchstopped) transstore(at, score, alpha, beta, depth, side);
      }
    }
    unplaymove(side, m);
    board.h = saved;
    if (searchstopped) return best;

    if (score > best) {
      extendline(line, child, m);
      movehist[histindex(m.from, m.to)] += increment;
      best = score;
    }
    if (best > alpha) {
      if (best >= beta) {
        movehist[histindex(m.from, m.to)] += increment;
        return best;
      }
      alpha = best;
    }
  }
  return untested != nullptr && !legal ? NOLEGAL : best;
}


constexpr int knightsteps[8] = {31, 33, 18, -14, -31, -33, -18, 14};
constexpr int kingsteps[8] = {16, 17, 1, -17, -16, -15, -1, 15};
constexpr int diagonals[4] = {15, 17, -17, -15};
constexpr int orthogonals[4] = {16, 1, -16, -1};

// Bit i set for every enemy piece index i (not the king) on a square the
// mover at s attacks: the targets canattack would accept.
inline unsigned stepvictims(int s, const int* steps, int opp) {
  unsigned hit = 0;
  for (int k = 0; k < 8; ++k) {
    const int t = s + steps[k];
    if (onboard(t) && board.sq[t].colour == opp) hit |= 1u << board.sq[t].index;
  }
  return hit;
}

inline unsigned rayvictims(int s, const int* dirs, int opp) {
  unsigned hit = 0;
  for (int k = 0; k < 4; ++k) {
    const int d = dirs[k];
    int t = s + d;
    while (onboard(t) && board.sq[t].colour == 0) t += d;
    if (onboard(t) && board.sq[t].colour == opp) hit |= 1u << board.sq[t].index;
  }
  return hit;
}


// Takes the captures through the legality test; whether the king stands in
// check is asked only once there is a capture to test.
struct CaptureSink {
  int side;
  MoveList& list;
  LegalContext ctx;
  bool known;
  const Move* parent;
  void add(Move& m) {
    if (!known) {
      ctx.checked = checkedafter(side, ctx.king, parent) != 0;
      known = true;
    }
    addmove(side, m, list, ctx);
  }
};

void capturesunordered(int side, CaptureSink& sink) {
  const int opp = opponent[side];
  for (int i = 0; i < 16; ++i) {
    const int s = piecetable[side][i];
    if (s < 0) continue;
    const Square& mover = board.sq[s];
    if (mover.type == PAWN) {
      const int f = side == WHITE ? 16 : -16;
      const int promorank = side == WHITE ? 7 : 0;
      for (int t : {s + f - 1, s + f + 1}) {
        if (!onboard(t) || board.sq[t].colour != opp) continue;
        Move m{PAWN, mover.index, s, t, board.sq[t].type, board.sq[t].index, 0, 0};
        if (rank(t) == promorank) {
          for (int special = KNIGHT; special <= QUEEN; ++special) {
            m.special = special;
            sink.add(m);
          }
        } else {
          sink.add(m);
        }
      }
      const int ep = board.h.epsquare;
      if ((ep == s - 1 || ep == s + 1) && board.sq[ep].colour == opp) {
        Move m{PAWN, mover.index, s, ep + f, board.sq[ep].type, board.sq[ep].index, -1, 0};
        sink.add(m);
      }
      continue;
    }
    // The enemy pieces this one attacks, taken in piece-index order.
    unsigned hit;
    switch (mover.type) {
      case KNIGHT: hit = stepvictims(s, knightsteps, opp); break;
      case BISHOP: hit = rayvictims(s, diagonals, opp); break;
      case ROOK: hit = rayvictims(s, orthogonals, opp); break;
      case QUEEN: hit = rayvictims(s, diagonals, opp) | rayvictims(s, orthogonals, opp); break;
      case KING: hit = stepvictims(s, kingsteps, opp); break;
      default: hit = 0; break;
    }
    hit &= ~1u;  // never the king
    while (hit != 0) {
      const int j = __builtin_ctz(hit);
      hit &= hit - 1;
      const int t = piecetable[opp][j];
      Move m{mover.type, mover.index, s, t, board.sq[t].type, j, 0, 0};
      sink.add(m);
    }
  }
}

}  // namespace

void gencaptures(int side, MoveList& list) { gencaptures(side, list, legalcontext(side)); }

void gencaptures(int side, MoveList& list, const LegalContext& ctx) {
  CaptureSink sink{side, list, ctx, true, nullptr};
  capturesunordered(side, sink);
  sortmoves(list);
}

int search(int lastmover, int depth, int alpha, int beta, PvLine& line, const Move* parent) {
  const int side = opponent[lastmover];
  PvLine child;
  child.count = 0;  // slots past count are never read
  if (alpha >= beta) std::abort();
  if (stoptest != nullptr && --stopcountdown <= 0 && pollstop()) return 0;
  if (board.h.ply > maxply) maxply = board.h.ply;

  // No real search comes near the end of the history; a line that did would
  // end here as a leaf rather than write past it.
  if (board.h.ply >= HISTORYROWS - 1) {
    ++nodes;
    line.count = 0;
    return evalposition(side);
  }

  const unsigned increment = depth > 0 && depth < 32 ? 1u << depth : 1u;
  bool quiesce = depth < 0;
  const int king = piecetable[side][0];
  bool checked = false;
  if (!quiesce) {
    if (checkedafter(side, king, parent)) {
      depth += 1;
      checked = true;
    } else if (depth == 0) {
      quiesce = true;
    }
  }

  MoveList list;
  list.last = -1;
  if (!quiesce) {
    const LegalContext ctx{king, checked};
    int result = NOLEGAL;
    if (genmovespseudo(side, list, ctx)) {
      result = moveloop(side, depth, alpha, beta, line, child, list, -MATESCORE, increment, &ctx);
    } else {
      list.last = -1;
      genmovesunordered(side, list, ctx);
      if (list.last >= 0)
        result = moveloop(side, depth, alpha, beta, line, child, list, -MATESCORE, increment, nullptr);
    }
    if (result == NOLEGAL) {
      line.count = 0;
      return nomovescore(checked);
    }
    return result;
  }

  ++nodes;
  const int v = evalposition(side);
  line.count = 0;
  if (v > alpha) {
    if (v >= beta || movetimeup) return v;
    alpha = v;
  }
  // Below depth 0 nobody has asked yet whether the side is in check.
  CaptureSink sink{side, list, LegalContext{king, false}, depth >= 0, parent};
  capturesunordered(side, sink);
  if (list.last < 0) return v;
  return moveloop(side, depth, alpha, beta, line, child, list, v, increment, nullptr);
}
