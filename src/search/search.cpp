// Negamax alpha-beta with check extension, quiescence search, draw tests,
// transposition table and history heuristic.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

std::int64_t nodes;

namespace {

int moveloop(int side, int depth, int alpha, int beta, PvLine& line, PvLine& child,
             const MoveList& list, int best, unsigned increment) {
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    const Header saved = board.h;
    playmove(side, m);
    __builtin_prefetch(&transtable[board.h.transindex]);
    int score = 0;
    if (repcount() < 3 && board.h.ply - board.h.fiftybase <= 99) {
      int b = beta;
      bool settled = false;
      int s, f;
      if (transprobe(depth, side, s, f)) {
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
        score = -search(side, depth - 1, -b, -alpha, child);
        transstore(score, alpha, beta, depth, side);
      }
    }
    unplaymove(side, m);
    board.h = saved;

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
  return best;
}

}  // namespace

void gencaptures(int side, MoveList& list) { gencaptures(side, list, legalcontext(side)); }

void gencaptures(int side, MoveList& list, const LegalContext& ctx) {
  const int opp = opponent[side];
  // The enemy pieces a capture may take: all but the king, by index.
  int targets[15];
  int ntargets = 0;
  for (int j = 1; j < 16; ++j)
    if (piecetable[opp][j] >= 0) targets[ntargets++] = piecetable[opp][j];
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
            addmove(side, m, list, ctx);
          }
        } else {
          addmove(side, m, list, ctx);
        }
      }
      const int ep = board.h.epsquare;
      if ((ep == s - 1 || ep == s + 1) && board.sq[ep].colour == opp) {
        Move m{PAWN, mover.index, s, ep + f, board.sq[ep].type, board.sq[ep].index, -1, 0};
        addmove(side, m, list, ctx);
      }
    } else {
      for (int j = 0; j < ntargets; ++j) {
        const int t = targets[j];
        if (!canattack(s, t)) continue;
        Move m{mover.type, mover.index, s, t, board.sq[t].type, board.sq[t].index, 0, 0};
        addmove(side, m, list, ctx);
      }
    }
  }
  sortmoves(list);
}

int search(int lastmover, int depth, int alpha, int beta, PvLine& line) {
  const int side = opponent[lastmover];
  PvLine child;
  child.count = 0;  // slots past count are never read
  if (alpha >= beta) std::abort();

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
    if (incheck(side, king)) {
      depth += 1;
      checked = true;
    } else if (depth == 0) {
      quiesce = true;
    }
  }

  MoveList list;
  list.last = -1;
  if (!quiesce) {
    genmoves(side, list, LegalContext{king, checked});
    if (list.last < 0) {
      line.count = 0;
      return checked ? -10000 : 0;
    }
    return moveloop(side, depth, alpha, beta, line, child, list, -10000, increment);
  }

  ++nodes;
  const int v = evalposition(side);
  line.count = 0;
  if (v > alpha) {
    if (v >= beta || et >= maxtime) return v;
    alpha = v;
  }
  // Below depth 0 nobody asked whether the side is in check.
  if (depth < 0)
    gencaptures(side, list);
  else
    gencaptures(side, list, LegalContext{king, false});
  if (list.last < 0) return v;
  return moveloop(side, depth, alpha, beta, line, child, list, v, increment);
}
