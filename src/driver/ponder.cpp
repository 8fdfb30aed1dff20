// Pondering in xboard mode: the reply the computer's line expects is played
// and the answer to it searched on the opponent's time; the predicted move
// makes that search the move's own, anything else ends it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/lines.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "search/search.h"

const char* pondershown = nullptr;

namespace {

// A search on the opponent's time: PONDERING while the opponent's move is
// awaited, HIT once the predicted one came (the search is then the move's
// own), MISSED when anything else came (a move, or a command that needs the
// interpreter); NOTPONDERING in every other search.
constexpr int NOTPONDERING = 0, PONDERING = 1, HIT = 2, MISSED = 3;
int ponderstate = NOTPONDERING;
bool pondersearch = false;      // the ponder search runs (it may end before the move comes)
char predicted[6];              // the reply pondered on, as the front end sends it
std::time_t hitclock = 0;       // when the predicted move came
std::int64_t hitms = 0;

// The predicted move came: from now on the search is the move's own, and its
// limits count from the move's arrival, as after a UCI ponderhit: what was
// searched meanwhile is a head start, not time spent.
void ponderhit() {
  ponderstate = HIT;
  hitclock = readclock();
  hitms = readms();
  movestartms = hitms;  // the quiescence search's time counts from the move's arrival
  movelimits(running, hitms);
  running.print = disppv != 0;
  running.resign = do_resign != 0;
  pondershown = nullptr;  // the search's own lines from now on
}

// A line that comes while the computer ponders: the clock is taken in and
// ping answered at once; the predicted move makes the search the move's own;
// anything else ends the ponder search and waits for the interpreter.
bool ponderline(const char* piece) {
  if (ponderstate != PONDERING) return ponderstate == HIT && midturn(piece);
  char word[PIECE];
  if (std::sscanf(piece, "%255s", word) != 1) return true;
  if (std::strcmp(word, predicted) == 0) {
    ponderhit();
    return true;
  }
  if (const int c = clockline(piece, word)) {
    // A clock that comes gives the search the game's depth; its time limits
    // come with the hit, counted from it.
    if (c == CLOCKSET) running.depth = maxdepth;
    return true;
  }
  if (std::strcmp(word, "ping") == 0) {
    pong(piece);
    return true;
  }
  if (std::strcmp(word, "post") == 0 || std::strcmp(word, "nopost") == 0) {
    post = word[0] == 'p' ? 1 : 0;
    return true;
  }
  if (std::strcmp(word, "hard") == 0) return true;
  // Questions that change nothing are answered without ending the search.
  if (std::strcmp(word, "hint") == 0) {
    say("Hint: %s", predicted);
    return true;
  }
  if (std::strcmp(word, "draw") == 0) {
    answerdraw();
    return true;
  }
  if (std::strcmp(word, ".") == 0) {
    if (pondersearch) printstat01();  // a search that has ended has nothing to report
    return true;
  }
  ponderstate = MISSED;
  pondershown = nullptr;  // nothing more of that search is shown
  return false;
}

// The ponder search's stop test: the computer's turn's once the move came.
bool ponderstop() {
  scaninput(false, ponderline);
  if (ponderstate == MISSED || movenow) return true;
  if (xboard && inputended()) std::exit(0);  // the front end has gone: nobody waits for the move
  return false;  // no limit until the hit, then the request's deadline
}

}  // namespace

// The reply the computer's last line expects, when it is a legal move of the
// side to move now.
bool expectedreply(Move& reply) {
  if (lastline.count < 2 || board.h.ply + 2 >= MAXGAMEPLY) return false;
  return legalnamed(player, lastline.moves[lastline.count - 1], reply);
}

// Thinks on the opponent's time: the reply is played and the computer's move
// after it searched, silently and without a limit, until a line comes. True
// on a hit; either way the board is as before.
bool ponderon(const Move& reply, Pondered& p) {
  const int mover = player;
  const Move before = oldmoves[board.h.ply];
  recordandplay(mover, reply);
  movetext(reply, predicted);
  if (gamestate <= 2) updatesquaretable();
  movenow = false;
  linekept = false;
  ponderstate = PONDERING;
  pondershown = predicted;
  // Silent, without a limit and without resigning until the hit.
  SearchRequest q;
  q.side = opponent[mover];
  q.depth = maxdepth;
  q.lines = rootlines;
  q.stop = ponderstop;
  q.full = searchfull != 0;
  pondersearch = true;
  const SearchResult r = computersearch(q, true);
  pondersearch = false;
  // Done before the opponent moved (a mate found, the depth reached): the
  // answer waits for the move.
  while (ponderstate == PONDERING) {
    scaninput(true, ponderline);
    if (inputended()) std::exit(0);
  }
  releaselines();  // the lines kept meanwhile are read as usual now
  const bool hit = ponderstate == HIT;
  ponderstate = NOTPONDERING;
  pondershown = nullptr;
  p.chosen = r.chosen;
  p.answer = r.move;
  p.nodes = r.nodes;
  p.transhits = r.transhits;
  p.transadds = r.transadds;
  p.hitclock = hitclock;
  p.hitms = hitms;
  unplaymove(mover, reply);
  board.h = flaglist[board.h.ply - 1];
  oldmoves[board.h.ply] = before;
  return hit;
}
