// xboard's questions between moves: hint (the move the engine expects from
// the opponent) and draw (the opponent's offer, taken by a stated rule).
#include <cstdio>

#include "board/board.h"
#include "driver/driver.h"
#include "frontend/reply.h"
#include "search/search.h"

int enginescore = 0;
bool enginescored = false;

namespace {

// A draw is taken from the 30th move of the game on (60 plies as the engine
// counts them, from the start or the set-up position) when the engine's last
// search scored within this many centipawns of 0.
constexpr int DRAWPLY = 60;
constexpr int DRAWMARGIN = 25;

// No pawn, rook or queen, and at most one minor piece a side: neither side
// can mate.
bool deaddraw() {
  for (int side : {WHITE, BLACK}) {
    int minors = 0;
    for (int i = 1; i < 16; ++i) {
      const int s = piecetable[side][i];
      if (s < 0) continue;
      const int t = board.sq[s].type;
      if (t == PAWN || t == ROOK || t == QUEEN || ++minors > 1) return false;
    }
  }
  return true;
}

bool sameplace(const Move& a, const Move& b) {
  return a.from == b.from && a.to == b.to && a.special == b.special;
}

// A silent search of side's move, four plies deep, that leaves the game's
// counters, its move and the last line as they were.
bool hintsearch(int side, Move& m) {
  const std::int64_t n = nodes, hits = transhits, adds = transadds;
  const Move best = bmove;
  const PvLine line = lastline;
  SearchRequest q;
  q.side = side;
  q.depth = 4;
  const SearchResult r = think(q);
  m = r.move;
  nodes = n;
  transhits = hits;
  transadds = adds;
  bmove = best;
  lastline = line;
  return r.chosen;
}

}  // namespace

void answerhint() {
  if (end_game || board.h.ply >= MAXGAMEPLY) return;
  Move m;
  // The reply the engine's last line expects, if that line began with the
  // move just played; otherwise a short search for the side to move.
  const int ply = board.h.ply;
  const bool fromline = ply >= 1 && oldmoves[ply - 1].from >= 0 && lastline.count >= 2 &&
                        sameplace(oldmoves[ply - 1], lastline.moves[lastline.count]) &&
                        expectedreply(m);
  if (!fromline && !hintsearch(player, m)) return;
  char text[6];
  movetext(m, text);
  say("Hint: %s", text);
}

void answerdraw() {
  if (end_game) return;
  const bool even = enginescored && board.h.ply >= DRAWPLY && enginescore <= DRAWMARGIN &&
                    enginescore >= -DRAWMARGIN;
  if (even || deaddraw()) say("offer draw");
}
