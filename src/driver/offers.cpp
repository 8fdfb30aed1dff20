// xboard's questions between moves: hint (the move the engine expects from
// the opponent) and draw (the opponent's offer, taken by a stated rule).
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/reply.h"
#include "search/search.h"

int enginescore = 0;
bool enginescored = false;

namespace {

// A draw is taken from the 30th move of the game on (its move number, as a
// FEN set up counts it too) when the engine's last search scored within this
// many centipawns of 0.
constexpr int DRAWMOVE = 30;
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

// What a search leaves behind for the next one, beside the table.
struct Traces {
  std::int64_t nodes, transhits, transadds;
  Move bmove;
  PvLine lastline;
  Header header;
  RandomState random;
  SearchRequest running;
  RootProgress progress;
  int maxply, timeleft, stopcountdown;
  bool searchstopped, movetimeup;
  std::int64_t movestartms;
};
Traces traces;
unsigned savedhistory[64 * 64];  // movehist, as the hint's search found it
static_assert(sizeof savedhistory == sizeof movehist);

// A silent search of side's move, four plies deep, on a table of its own,
// that leaves everything the game's next search reads as it was: the table,
// the history, the random numbers, the counters, the move and the last line.
bool hintsearch(int side, Move& m) {
  traces = {nodes,   transhits, transadds,    bmove,         lastline,      board.h,
            randomstate(), running, rootprogress, maxply, timeleft, stopcountdown,
            searchstopped, movetimeup, movestartms};
  std::memcpy(savedhistory, movehist, sizeof movehist);
  scratchtrans(true);
  SearchRequest q;
  q.side = side;
  q.depth = 4;
  const SearchResult r = think(q);
  m = r.move;
  scratchtrans(false);
  std::memcpy(movehist, savedhistory, sizeof movehist);
  nodes = traces.nodes;
  transhits = traces.transhits;
  transadds = traces.transadds;
  bmove = traces.bmove;
  lastline = traces.lastline;
  board.h = traces.header;
  setrandomstate(traces.random);
  running = traces.running;
  rootprogress = traces.progress;
  maxply = traces.maxply;
  timeleft = traces.timeleft;
  stopcountdown = traces.stopcountdown;
  searchstopped = traces.searchstopped;
  movetimeup = traces.movetimeup;
  movestartms = traces.movestartms;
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
  const bool even = enginescored && movenumber(board.h.ply) >= DRAWMOVE && enginescore <= DRAWMARGIN &&
                    enginescore >= -DRAWMARGIN;
  if (even || deaddraw()) say("offer draw");
}
