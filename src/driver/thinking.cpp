// The computer's search in the driver, and xboard's thinking lines: the
// score in centipawns, a mate as 100000 + N moves (-100000 - N mated), the
// time in centiseconds, and the line as far as it is legal from the root.
// The console keeps its own line (printed by the root search).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "frontend/input.h"
#include "frontend/lines.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "frontend/strength.h"
#include "frontend/timeman.h"
#include "search/search.h"

bool movenow = false;       // the front end asked for the move now
bool linekept = false;

// A line that comes while the computer thinks: quit ends the run at once,
// xboard's ? ends the search with the move found so far; every other line
// waits for the search to end.
bool midturn(const char* piece) {
  char word[PIECE];
  if (std::sscanf(piece, "%255s", word) != 1) return false;
  if (std::strcmp(word, "quit") == 0) std::exit(0);
  if (xboard && std::strcmp(word, "?") == 0) {
    movenow = true;
    return true;
  }
  // What asks nothing of the search is answered while it runs, unless a line
  // before it waits: then it waits too, so that the lines keep their order
  // (a . after edit ends the edit, not a question).
  if (xboard && !linekept && std::strcmp(word, ".") == 0) {
    printstat01();
    return true;
  }
  if (xboard && !linekept && std::strcmp(word, "draw") == 0) {
    answerdraw();
    return true;
  }
  linekept = true;
  return false;
}

bool turnstop() {
  scaninput(false, midturn);
  if (movenow) return true;
  if (xboard && inputended()) std::exit(0);  // the front end has gone: nobody waits for the move
  return false;  // the request's deadline is the search's to keep
}

namespace {

// Under the front end's clock in xboard mode the move's limits and the
// iteration rule are the UCI mode's: this move's target and hard limit from
// start (the turn's, or the ponder hit's), and when the last iteration was
// reported and how long it took.
struct TurnClock {
  bool on;
  MoveTime t;
  MoveTime falling;  // the full search's limits while its score falls, else none
  int score, depth;  // the last complete iteration's
  std::int64_t start, lastreport, lastspan;
};
TurnClock turnclock{};

int rootside = WHITE;           // side to move at the root of the running search
bool limiting = false;          // the strength limit holds for this search
bool (*outerstop)() = nullptr;  // the caller's stop test

// The probe's nodes: what it asks for, less when the move's ceiling is near
// (at the rate the UCI mode assumes).
std::int64_t matebudget(std::int64_t want) {
  if (turnclock.on) return timedbudget(want, turnclock.t.hard - (readms() - turnclock.start));
  const std::int64_t ceiling = xboardceiling(xboardclock);
  if (ceiling <= 0 || analysing) return want;
  return timedbudget(want, ceiling - (readms() - rootprogress.startms));
}

// The score as xboard reads it; a MultiPV line (shown) gets its own mate.
int shownscore(int score, PvLine* shown) {
  if (ismate(score)) {
    const int moves = matemoves(rootside, score, shown, matebudget, nullptr);
    if (moves > 0) return 100000 + moves;
    if (moves < 0) return -100000 + moves;
  }
  return centipawns(score);
}

// The mate distance a score as xboard reads it says, 0 for centipawns.
constexpr int matedistanceof(int shown) {
  return shown > 100000 ? shown - 100000 : shown < -100000 ? shown + 100000 : 0;
}

// While pondering the line starts with the move the opponent is expected to play.
void sayline(int depth, int score, std::int64_t centiseconds, const PvLine& line, int length) {
  char words[PVSLOTS * 6 + 8];
  linewords(rootside, line, length, words, sizeof words);
  say("%d %d %lld %lld%s%s%s ", depth, score, static_cast<long long>(centiseconds),
      static_cast<long long>(nodes), pondershown != nullptr ? " " : "",
      pondershown != nullptr ? pondershown : "", words);
}

// In analysis a command that came meanwhile may have changed the position:
// nothing more is said about the old one.
bool analysiscut() { return analysing && (searchstopped || (running.stop != nullptr && running.stop())); }

bool xboardreport(const IterationReport& r) {
  // Only the clock's rule reads the clock here: a move under it, or a ponder
  // search that a hit may make one.
  const bool timed = turnclock.on || pondershown != nullptr;
  const std::int64_t now = timed ? readms() : 0;
  if (limiting) strengthnote(r);
  keepline(r);
  if (!analysing) {
    enginescore = centipawns(r.score);
    enginescored = true;
  }
  if ((running.print || pondershown != nullptr) && post && !analysiscut()) {
    const std::int64_t cs = (readms() - rootprogress.startms) / 10;
    if (r.nlines > 0) {
      // MultiPV: the lines of the completed depth, best first by what they show.
      static PvLine lines[MAXROOTLINES];
      int order[MAXROOTLINES], mates[MAXROOTLINES], cps[MAXROOTLINES];
      for (int k = 0; k < r.nlines; ++k) {
        lines[k] = r.lines[k];
        const int score = shownscore(r.moves->moves[k].score, &lines[k]);
        mates[k] = matedistanceof(score);
        cps[k] = mates[k] == 0 ? score : 0;
      }
      showorder(mates, cps, r.nlines, order);
      for (int k = 0; k < r.nlines; ++k) {
        const int i = order[k];
        sayline(r.depth, mates[i] != 0 ? (mates[i] > 0 ? 100000 : -100000) + mates[i] : cps[i], cs,
                lines[i], lines[i].count);
        if (k == 0) noteshown(rootside, lines[i], lines[i].count, mates[i]);
      }
    } else {
      const int score = shownscore(r.score, nullptr);
      if (!analysiscut()) {
        sayline(r.depth, score, cs, bestline, bestlength);
        noteshown(rootside, bestline, bestlength, matedistanceof(score));
      }
    }
  }
  if (limiting && strengthspent()) return false;
  if (!timed) return true;
  // Another iteration as the UCI mode decides it; the span is the search's,
  // the time used includes the lines' (a mate's distance is probed for them).
  // The spans count on the opponent's time too, for after a ponder hit.
  const std::int64_t span = now - turnclock.lastreport;
  const std::int64_t before = turnclock.lastspan;
  turnclock.lastreport = readms();
  turnclock.lastspan = span;
  if (!turnclock.on) return true;
  if (!r.complete) return false;
  // The full search's move may take the whole budget while its score falls.
  if (turnclock.falling.hard > turnclock.t.hard && turnclock.depth >= 4 && r.nlines == 0 &&
      scorefalling(turnclock.score, r.score)) {
    turnclock.t = turnclock.falling;
    if (running.deadline > 0) running.deadline = turnclock.start + turnclock.t.hard;
  }
  turnclock.depth = r.depth;
  turnclock.score = r.score;
  return anotheriteration(r.searched, turnclock.lastreport - turnclock.start, span, before,
                          turnclock.t);
}

bool limitedstop() { return outerstop() || strengthspent(); }

}  // namespace

void movelimits(SearchRequest& q, std::int64_t startms) {
  // The xboard clock is budgeted as the UCI mode's: no root rule, the hard
  // limit, and the iteration rule in the report. A fixed time a move keeps
  // the root rule, and so does the console.
  turnclock.on = xboard && xboardclock.leftcs >= 0;
  MoveTime t = turnclock.on ? xboardclocktime(xboardclock, board.h.ply, moveoverhead)
                            : xboardtime(xboardclock, board.h.ply);
  turnclock.falling = MoveTime{};
  turnclock.depth = 0;
  if (turnclock.on && q.full) {
    turnclock.falling = t;
    t = fulltime(t, std::int64_t{xboardclock.leftcs} * 10, xboardclock.incms, moveoverhead);
  }
  q.movetime = turnclock.on ? NOLIMITMS : t.target;
  q.deadline = t.hard > 0 ? startms + t.hard : 0;
  turnclock.t = t;
  turnclock.start = startms;
}

SearchRequest turnrequest(int side, std::int64_t startms) {
  movenow = false;
  linekept = false;
  SearchRequest q;
  q.side = side;
  q.depth = maxdepth;
  q.full = searchfull != 0;
  movelimits(q, startms);
  q.lines = rootlines;
  q.resign = do_resign != 0;
  q.print = disppv != 0;
  q.stop = turnstop;
  return q;
}

SearchResult computersearch(SearchRequest q, bool limited) {
  if (!xboard) return think(q);
  rootside = q.side;
  resetlines();
  q.report = xboardreport;
  outerstop = q.stop;
  limiting = limited && strengthnodes(0) > 0 && outerstop != nullptr;
  if (limiting) q.stop = limitedstop;
  // The first iteration's span counts from the turn's start, a ponder
  // search's from its own.
  turnclock.lastreport = turnclock.on ? turnclock.start : pondershown != nullptr ? readms() : 0;
  turnclock.lastspan = 0;
  SearchResult r = think(q);
  turnclock.on = false;  // until the next turn's limits (or a ponder hit) arm it
  // The move played is the first of the line shown last (a mate the probe
  // proved, or the search's own line), and the line is the one kept for the
  // next ponder.
  Move shownbest;
  if (r.chosen && shownmove(q.side, shownbest) && !samemove(shownbest, bmove)) {
    bmove = shownbest;
    r.move = shownbest;
    if (bestlength > 0 && samemove(bestline.moves[bestlength], shownbest))
      lastline = bestline;
    else
      lastline.count = 0;
  }
  if (r.chosen && limiting) {
    strengthpick(q.side, bmove);
    r = {true, bmove, nodes, transhits, transadds};  // the check of a weaker move counts too
  }
  limiting = false;
  return r;
}
