// The UCI go command: its limits, the input read while the search runs, the
// answer it ends with, and go mate.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/book.h"
#include "frontend/input.h"
#include "frontend/lines.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "frontend/strength.h"
#include "frontend/timeman.h"
#include "search/search.h"
#include "uci/uci.h"

namespace uci {

Limits lim;

// searchmoves: the root moves allowed.
Move allowed[MAXMOVES];
int nallowed = 0;

bool rootallowed(const Move& m) {
  for (int i = 0; i < nallowed; ++i)
    if (samemove(allowed[i], m)) return true;
  return false;
}

}  // namespace uci

using namespace uci;

namespace {

// The move searched is named once the search has run this long; the nodes,
// time and table use come this far apart, often enough for a live readout.
constexpr std::int64_t PROGRESSMS = 1000;
constexpr std::int64_t PROGRESSEVERYMS = 500;

// The lines that arrive while the search runs: isready is answered, stop,
// quit and ponderhit act at once, anything else waits for the search to end.
// After a stop every line waits, so that its answers follow the bestmove;
// so does every line after another go, which are that search's. Only quit
// acts whatever came before it.
bool midsearch(const char* text) {
  const char* p = skipblanks(text);
  if (!lim.stop && isword(p, "quit")) {
    lim.stop = lim.quit = true;
    return true;
  }
  if (lim.stop || lim.later) return false;
  if (isword(p, "isready")) {
    say("readyok");
  } else if (isword(p, "stop")) {
    lim.stop = true;
  } else if (isword(p, "ponderhit")) {
    if (lim.pondering) {
      // The search is the move's own from now on: its limits count from here.
      lim.pondering = false;
      lim.start = readms();
      running.deadline = lim.hard > 0 ? lim.start + lim.hard : 0;
      running.nodes = lim.nodes;
    }
  } else {
    if (isword(p, "go")) lim.later = true;
    return false;
  }
  return true;
}

void pollinput(bool wait) {
  scaninput(wait, midsearch);
  // Nothing more can come: the GUI is gone, and the search ends at once.
  if (inputended()) lim.stop = true;
}

bool stopnow() {
  pollinput(false);
  if (lim.stop) return true;
  const std::int64_t now = readms();
  if (now - lim.lastinfo >= PROGRESSEVERYMS) {
    uciprogress(lim.depth, 0, now - lim.begun);
    lim.lastinfo = now;
  }
  return strengthspent();  // the request holds the hard limit and the node limit
}

void rootmove(const Move& m, int number, int depth) {
  lim.depth = depth;
  const std::int64_t now = readms();
  if (now - lim.begun >= PROGRESSMS) ucicurrmove(depth, m, number);
}

bool gokeyword(const char* p) {
  static constexpr const char* keys[] = {"wtime", "btime", "winc",     "binc",
                                         "movestogo", "movetime", "depth", "nodes",
                                         "mate", "infinite", "ponder", "searchmoves"};
  for (const char* k : keys)
    if (isword(p, k)) return true;
  return false;
}

// Reads the number after a go keyword; false (and a message) without one. A
// word that is no number is passed over with its keyword.
bool gonumber(const char*& p, const char* key, std::int64_t& value, bool positive) {
  const char* q = nextword(p);
  int v = 0;
  const char* r = q;
  if (!scanint(r, v) || (*r != '\0' && *r != ' ' && *r != '\t') || (positive && v < 1)) {
    say("info string error: go %s needs a %snumber", key, positive ? "positive " : "");
    p = *q == '\0' || gokeyword(q) ? q : nextword(q);
    return false;
  }
  value = v;
  p = nextword(q);
  return true;
}

// A word that has the form of a move: e2e4, e7e8q.
bool movelike(const char* w) {
  const std::size_t n = std::strlen(w);
  if (n != 4 && n != 5) return false;
  const bool squares = w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[2] >= 'a' &&
                       w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
  return squares && (n == 4 || std::strchr("nbrq", w[4]) != nullptr);
}

void printbest(bool moved) {
  if (!moved) {
    say("bestmove 0000");
    return;
  }
  char best[6], ponder[6] = "";
  movetext(bmove, best);
  const Move& top = bestline.moves[bestlength];
  if (bestlength >= 2 && samemove(top, bmove) && legalprefix(bestline, bestlength) >= 2)
    movetext(bestline.moves[bestlength - 1], ponder);
  if (ponder[0] != '\0')
    say("bestmove %s ponder %s", best, ponder);
  else
    say("bestmove %s", best);
}

// The info line of a mate the probe found before any search: its nodes are
// the probe's.
void sayprobed(int depth, int moves, const PvLine& found, std::int64_t probenodes) {
  const std::int64_t ms = readms() - lim.begun;
  const std::int64_t nps = ms > 0 ? probenodes * 1000 / ms : probenodes * 1000;
  char pv[PVSLOTS * 6 + 8] = "";
  std::size_t at = 0;
  for (int i = found.count; i >= 1; --i) {
    char text[6];
    movetext(found.moves[i], text);
    at += static_cast<std::size_t>(std::snprintf(pv + at, sizeof pv - at, " %s", text));
  }
  say("info depth %d seldepth %d score mate %d nodes %lld nps %lld time %lld pv%s", depth,
      found.count, moves, static_cast<long long>(probenodes), static_cast<long long>(nps),
      static_cast<long long>(ms), pv);
  noteshown(side, found, found.count, moves);
}

// go mate n: a mate of the side to move in at most n moves from the probe,
// reported as a search would report it and left as the move to play; false
// without one. A probe that runs out of nodes before it proves or refutes a
// mate within n is run again, up to MATEMOST, within the time and the stop:
// a long mate needs more than one round.
bool gomate() {
  const int n = running.mate < MATEMAXMOVES ? running.mate : MATEMAXMOVES;
  PvLine found;
  bool exact = false;
  int moves = 0;
  for (std::int64_t want = MATENODES;; want *= 2) {
    const std::int64_t share =
        lim.hard > 0 ? timedbudget(want, lim.hard - (readms() - lim.start)) : want;
    moves = matedistance(side, n, share, found, exact, 1, nullptr,
                         nallowed > 0 ? rootallowed : nullptr);
    if (moves != 0 || !mateunfinished) break;
    if (want >= MATEMOST || lim.nodes > 0 || stopnow() ||
        (lim.hard > 0 && readms() - lim.start >= lim.hard))
      break;
  }
  if (moves <= 0 || moves > n || found.count == 0 ||
      legalprefix(found, found.count) != found.count)
    return false;
  bestline = found;
  bestlength = found.count;
  bmove = found.moves[found.count];
  sayprobed(2 * moves - 1, moves, found, matenodes);
  return true;
}

// A mate the search scored whose distance the probe has not proved (none,
// or only a bound) is not the search's last word while time is left: the
// probe goes on, on twice the nodes each round (its table keeps the work of
// the rounds before), until it proves the distance or the limit comes: the
// move's time (movetime's, or the clock's target), or under infinite and
// ponder the stop.
std::int64_t matelimit() {
  if (lim.pondering || lim.infinite) return 0;
  return lim.clock ? lim.target : lim.hard;
}

bool matestop() {
  if (stopnow()) return true;
  const std::int64_t limit = matelimit();
  return limit > 0 && readms() - lim.start >= limit;
}

void provemate(int depth) {
  const int score = heldscore(lim.score);
  if (score < MATESCORE && score > -MATESCORE) return;
  // A depth or a node limit (the strength limit's too) bounds the search itself.
  if (running.lines > 1 || depth > 0 || lim.nodes > 0) return;
  if (!lim.pondering && !lim.infinite && lim.hard <= 0) return;
  int shown = lim.shownmoves;
  std::int64_t want = 2 * MATENODES;
  stoptest = matestop;
  while (matemayimprove() && !matestop()) {
    const std::int64_t limit = matelimit();
    const std::int64_t share =
        limit > 0 ? timedbudget(want, limit - (readms() - lim.start)) : want;
    const int moves = matemore(side, score, share, nallowed > 0 ? rootallowed : nullptr);
    if (moves != 0 && moves != shown) reportmate(moves);
    shown = moves;
    if (want < (std::int64_t{1} << 40)) want *= 2;
  }
  stoptest = nullptr;
}

// Under infinite, ponder and a bare go the answer waits for stop (or
// ponderhit); a line already held counts as come.
void waitforstop() {
  while ((lim.infinite || lim.pondering) && !lim.stop && !inputended()) pollinput(true);
  releaselines();
}

// A go without a limit that could be read searches this long.
constexpr std::int64_t FALLBACKMS = 1000;

// What go's words asked for; searchmoves goes to allowed.
constexpr std::int64_t NONE = INT64_MIN;
struct GoWords {
  std::int64_t wtime = NONE, btime = NONE, winc = 0, binc = 0, movestogo = 0, movetime = 0,
               depth = 0, nodelimit = 0, mate = 0;
  bool infinite = false, ponder = false, bad = false;
};

void readsearchmoves(const char*& p) {
  p = nextword(p);
  char word[8];
  Move m;
  while (*p != '\0' && !gokeyword(p)) {
    char whole[32];
    copyword(p, whole, sizeof whole);
    copyword(p, word, sizeof word);
    if (!movelike(whole)) break;
    if (legalword(word, m)) {
      if (nallowed < MAXMOVES) allowed[nallowed++] = m;
    } else {
      say("info string error: searchmoves: illegal move: %s", whole);
    }
    p = nextword(p);
  }
}

GoWords readgo(const char* p) {
  GoWords g;
  nallowed = 0;
  while (*p != '\0') {
    if (isword(p, "wtime")) g.bad |= !gonumber(p, "wtime", g.wtime, false);
    else if (isword(p, "btime")) g.bad |= !gonumber(p, "btime", g.btime, false);
    else if (isword(p, "winc")) g.bad |= !gonumber(p, "winc", g.winc, false);
    else if (isword(p, "binc")) g.bad |= !gonumber(p, "binc", g.binc, false);
    else if (isword(p, "movestogo")) g.bad |= !gonumber(p, "movestogo", g.movestogo, false);
    else if (isword(p, "movetime")) g.bad |= !gonumber(p, "movetime", g.movetime, true);
    else if (isword(p, "depth")) g.bad |= !gonumber(p, "depth", g.depth, true);
    else if (isword(p, "nodes")) g.bad |= !gonumber(p, "nodes", g.nodelimit, true);
    else if (isword(p, "mate")) g.bad |= !gonumber(p, "mate", g.mate, true);
    else if (isword(p, "infinite")) { g.infinite = true; p = nextword(p); }
    else if (isword(p, "ponder")) { g.ponder = true; p = nextword(p); }
    else if (isword(p, "searchmoves")) readsearchmoves(p);
    else {
      char word[32], shown[64];
      copyword(p, word, sizeof word);
      printable(word, sizeof word, shown, sizeof shown);
      say("info string error: unknown go parameter: %s", shown);
      g.bad = true;
      p = nextword(p);
    }
  }
  return g;
}

// A finished game: nothing to search; the answer after its info line.
bool answergameover() {
  MoveList legal;
  legal.last = -1;
  genmoves(side, legal);
  if (legal.last < 0) {
    say("%s", incheck(side, piecetable[side][0]) ? "info depth 0 score mate 0"
                                                 : "info depth 0 score cp 0");
  } else if (board.h.ply >= MAXGAMEPLY) {
    say("info string the game is over by its length: %d half-moves", MAXGAMEPLY);
  } else {
    return false;
  }
  waitforstop();
  printbest(false);
  return true;
}

// A book move, answered at once; false when the book has none.
bool answerfrombook() {
  Move m;
  char text[6];
  if (!bookanswer(side, "info string ", m, text)) return false;
  say("info string book move %s", text);
  say("bestmove %s", text);
  return true;
}

// The time and node limits in lim, from the clock room.
void setlimits(GoWords& g) {
  const std::int64_t mytime = side == WHITE ? g.wtime : g.btime;
  const std::int64_t othertime = side == WHITE ? g.btime : g.wtime;
  const std::int64_t myinc = side == WHITE ? g.winc : g.binc;
  if (mytime != NONE) {
    // A negative clock (an overstep) is an empty one: move at once.
    const int togo = static_cast<int>(g.movestogo > 0 && g.movestogo < 1000 ? g.movestogo : 0);
    MoveTime t = clocktime(mytime, myinc, togo, moveoverhead);
    if (searchfull != 0) {
      lim.falling = t;
      t = fulltime(t, mytime, myinc, moveoverhead);
    }
    lim.clock = true;
    lim.target = t.target;
    lim.hard = t.hard;
  } else if (othertime != NONE) {
    say("info string error: go has a clock for the other side only");
    g.bad = true;
  }
  if (g.movetime > 0) {
    const MoveTime t = fixedtime(g.movetime, moveoverhead);
    lim.falling = MoveTime{};
    if (lim.hard == 0 || t.hard < lim.hard) lim.hard = t.hard;
    if (lim.target == 0 || t.target < lim.target) lim.target = t.target;
  }
  if (g.nodelimit > 0) lim.nodes = g.nodelimit;
  lim.nodes = strengthnodes(lim.nodes);
  const bool bounded = lim.hard > 0 || g.nodelimit > 0 || g.depth > 0 || g.mate > 0;
  if (g.bad && !bounded && !g.infinite && !g.ponder) {
    // Only a bare go searches until stop; one that could not be read is kept short.
    say("info string error: no limit could be read: searching %lld ms",
        static_cast<long long>(FALLBACKMS));
    const MoveTime t = fixedtime(FALLBACKMS, moveoverhead);
    lim.hard = t.hard;
    lim.target = t.target;
  }
}

// Before the first iteration of a search that the time or the stop ends, a
// short probe for a mate of either side: a short mate shows at once, where
// the search would show it only after its first iterations (or, when they
// do not see it, not at all), and a long one is begun on the probe's table.
// A small share of the move's time, so that other positions hardly pay.
constexpr std::int64_t EARLYNODES = 100000;
std::int64_t earlyuntil;
bool earlystop() {
  pollinput(false);
  return lim.stop || readms() >= earlyuntil;
}

void earlyprobe(const GoWords& g) {
  if (g.depth > 0 || g.nodelimit > 0 || lim.nodes > 0 || g.mate > 0 || rootlines > 1) return;
  if (!lim.infinite && !lim.pondering && lim.hard <= 0) return;
  const std::int64_t share = lim.infinite || lim.pondering ? 0 : lim.hard / 50;
  const std::int64_t most = share > 0 ? timedbudget(EARLYNODES, share) : EARLYNODES;
  earlyuntil = lim.start + (share > 0 ? share : EARLYNODES / 1000) + 1;
  stoptest = earlystop;
  std::int64_t spent = 0;
  int moves = 0, sign = 0;
  // A mate of the side to move and one against it on rounds of growing
  // nodes, each taking up the last one's work, until one is proved; then
  // that one on the rest, each round ending at a shorter mate. A side in
  // check is looked at first for being mated.
  const int first = incheck(side, piecetable[side][0]) ? -1 : 1;
  bool open[2] = {true, true};  // more nodes may prove more: first's turn, the other's
  for (std::int64_t round = most / 16 + 1; spent < most && (open[0] || open[1]) && !earlystop();
       round = round < most ? 2 * round : most) {
    for (int turn = 0; turn < 2 && spent < most && !earlystop(); ++turn) {
      const int s = turn == 0 ? first : -first;
      if (!open[turn] || (sign != 0 && s != sign)) continue;
      const std::int64_t nodes = sign != 0 || round > most - spent ? most - spent : round;
      const int got = matemore(side, s * MATESCORE, nodes, nallowed > 0 ? rootallowed : nullptr);
      spent += matenodes;
      open[turn] = matemayimprove();
      if (got == 0 || got == moves || bestlength <= 0) {
        if (sign != 0) spent = most;  // no shorter one in reach
        continue;
      }
      // Shown as it comes: a shorter one may take far longer.
      moves = got;
      sign = s;
      lim.held = s;
      lim.shownmoves = moves;
      sayprobed(bestlength, moves, bestline, spent);
      if (!open[turn]) spent = most;
    }
  }
  stoptest = nullptr;
}

// The search go asks for: go mate's probe looks for the mate first, and only
// without one does the search run, to the plies such a mate would take.
SearchRequest gorequest(const GoWords& g) {
  SearchRequest q;
  q.side = side;
  q.depth = g.depth > 0 && g.depth < MAXDEPTH ? static_cast<int>(g.depth) : MAXDEPTH;
  q.mate = static_cast<int>(g.mate);
  q.deadline = !lim.pondering && lim.hard > 0 ? lim.start + lim.hard : 0;
  q.nodes = lim.pondering ? 0 : lim.nodes;
  q.lines = rootlines;
  q.filter = nallowed > 0 ? rootallowed : nullptr;
  q.stop = stopnow;
  q.report = report;
  q.rootmove = rootmove;
  q.first = g.mate > 0 ? gomate : nullptr;
  q.full = searchfull != 0;
  return q;
}

}  // namespace

namespace uci {

// Runs one search for the side to move; true unless quit came in the meantime.
bool go(const char* p) {
  GoWords g = readgo(p);
  lim = Limits{};
  lim.begun = lim.start = lim.lastreport = lim.lastinfo = readms();
  lim.rootply = board.h.ply;
  // A bare go (searchmoves aside) searches until stop, as infinite does, and
  // keeps its answer for the stop even when the search ends by itself.
  const bool bare = !g.bad && g.wtime == NONE && g.btime == NONE && g.movetime == 0 &&
                    g.depth == 0 && g.nodelimit == 0 && g.mate == 0;
  lim.infinite = g.infinite || bare;
  lim.pondering = g.ponder;
  lim.depth = 1;
  if (answergameover()) return !lim.quit;
  // A book move is played at once; analysis (a bare go too), pondering and a
  // restricted search look for themselves.
  if (!lim.infinite && !g.ponder && g.mate == 0 && nallowed == 0 && answerfrombook()) return true;
  setlimits(g);

  // As the game loop prepares a computer move.
  player = compplayer = side;
  if (gamestate <= 2) updatesquaretable();
  resetlines();
  earlyprobe(g);
  const bool moved = think(gorequest(g)).chosen;
  if (moved && g.mate == 0) provemate(static_cast<int>(g.depth));
  // The move played is the first of the line shown last: a mate the probe
  // proved and showed, or the search's own line.
  Move shownbest;
  if (moved && shownmove(side, shownbest)) bmove = shownbest;

  waitforstop();
  // What the search cost in the end, the iteration cut short included.
  uciprogress(lim.done, maxply - lim.rootply, readms() - lim.begun);
  if (moved) strengthpick(side, bmove);
  printbest(moved);
  return !lim.quit;
}

}  // namespace uci
