// The UCI search output: an iteration's info lines with their scores and
// lines (a mate's distance from the probe), progress inside an iteration,
// and the last line before bestmove.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "uci/uci.h"

namespace uci {

// The line of the last report and its length, for the ponder move.
PvLine bestline;
int bestlength = 0;

MateCache matecache;
MateCache linecache[MAXROOTLINES];
int nlinecache = 0;

// How many moves of the line are legal in sequence from the root (the line
// keeps its order of play in slots length down to 1). A line can carry moves
// left over from another branch, so each one is matched against the moves
// generated where it would be played, and the generated move is what is
// made: its captured piece is the one that stands there.
int legalprefix(const PvLine& pv, int length) {
  int n = 0;
  int s = side;
  Header saved[PVSLOTS];
  Move made[PVSLOTS];
  for (int i = length; i >= 1 && board.h.ply < HISTORYROWS - 2; --i) {
    MoveList list;
    list.last = -1;
    genmoves(s, list);
    const Move& m = pv.moves[i];
    int found = -1;
    for (int j = 0; j <= list.last && found < 0; ++j)
      if (list.moves[j].from == m.from && list.moves[j].to == m.to &&
          list.moves[j].special == m.special)
        found = j;
    if (found < 0) break;
    saved[n] = board.h;
    made[n] = list.moves[found];
    playmove(s, made[n]);
    ++n;
    s = opponent[s];
  }
  for (int k = n - 1; k >= 0; --k) {
    s = opponent[s];
    unplaymove(s, made[k]);
    board.h = saved[k];
  }
  return n;
}

}  // namespace uci

using namespace uci;

namespace {

long long rate(std::int64_t ms) {
  return static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
}

// A mate score's text, from the probe (below).
void matetext(int score, char* out, std::size_t size, PvLine* shown);

// Score as UCI shows it: centipawns of a pawn of 100, or mate in moves. The
// scores carry no distance: the mate probe gives it, and the line to show,
// which replaces the search's (shown, or without it the best line).
void scoretext(int score, [[maybe_unused]] int length, char* out, std::size_t size,
               PvLine* shown = nullptr) {
  if (score >= 9999 || score <= -9999) {
    matetext(score, out, size, shown);
  } else {
    std::snprintf(out, size, "cp %d", score * 100 / 125);
  }
}

// The root move a line's probe is held to.
Move onlymove;
bool onlythis(const Move& m) {
  return m.from == onlymove.from && m.to == onlymove.to && m.special == onlymove.special;
}

// Nodes the probe may spend: want, less under a clock when the hard limit
// is near (at a rate it keeps to on slow machines).
std::int64_t matebudget(std::int64_t want) {
  constexpr std::int64_t perms = 1000;
  if (lim.hard <= 0 || lim.pondering) return want;
  const std::int64_t left = lim.hard - (readms() - lim.start);
  if (left <= 0) return 1;
  return left * perms < want ? left * perms : want;
}

// A probe that ran out of nodes is run again, on twice as many, each time the
// search reports the mate again, up to this many: a long search proves more.
constexpr std::int64_t MATEMOST = 16 * MATENODES;

// Runs the probe for c's sign (its first root move alone, or any), fresh or
// again on more nodes, split among the lines that share them.
void probe(MateCache& c, bool fresh, int lines, const Move* prefer, bool (*allow)(const Move&)) {
  if (!fresh && (c.exact || !c.more || c.spent >= MATEMOST)) return;
  const std::int64_t want = fresh ? MATENODES : 2 * c.spent;
  std::int64_t share = matebudget(want) / (lines > 1 ? lines : 1);
  if (lines > 1 && share < 10000) share = 10000;
  c.valid = true;
  c.spent = want;
  c.moves = matedistance(side, MATEMAXMOVES, share, c.line, c.exact, c.sign, prefer, allow);
  c.more = !c.exact && matenodes >= share;
}

// Replaces a mate score's text and line by the probe's where it established
// one: the true distance, or a bound on the safe side (a mate no shorter, a
// defence no shorter than exists), with a line that ends in the mate. Without
// an answer a mate score shows as its centipawns: no distance is claimed.
void matetext(int score, char* out, std::size_t size, PvLine* shown) {
  const int sign = score > 0 ? 1 : -1;
  MateCache* c = &matecache;
  if (shown != nullptr) {
    // A MultiPV line: the mate of its own first move.
    if (shown->count <= 0 || legalprefix(*shown, shown->count) == 0) {
      std::snprintf(out, size, "cp %d", score * 100 / 125);
      return;
    }
    onlymove = shown->moves[shown->count];
    c = nullptr;
    for (int k = 0; k < nlinecache && c == nullptr; ++k)
      if (linecache[k].sign == sign && onlythis(linecache[k].first)) c = &linecache[k];
    const bool fresh = c == nullptr;
    if (fresh && nlinecache < MAXROOTLINES) {
      c = &linecache[nlinecache++];
      c->sign = sign;
      c->first = onlymove;
    }
    if (c == nullptr) {
      std::snprintf(out, size, "cp %d", score * 100 / 125);
      return;
    }
    probe(*c, fresh, rootlines, &onlymove, onlythis);
  } else {
    Move first = emptymove;
    if (bestlength > 0 && legalprefix(bestline, bestlength) > 0)
      first = bestline.moves[bestlength];
    // An exact distance belongs to the position, whatever the line; a bound
    // may improve with the search's new first move tried first.
    const bool samefirst = c->first.from == first.from && c->first.to == first.to &&
                           c->first.special == first.special;
    const bool fresh = !c->valid || c->sign != sign || (!c->exact && !samefirst);
    if (fresh) {
      c->sign = sign;
      c->first = first;
    }
    probe(*c, fresh, 1, first.from >= 0 ? &first : nullptr, nallowed > 0 ? rootallowed : nullptr);
  }
  // The distance comes with its line to the mate, or not at all.
  const int moves = c->moves;
  if (moves != 0 && (c->exact || (moves > 0) == (sign > 0)) && c->line.count > 0 &&
      legalprefix(c->line, c->line.count) == c->line.count) {
    std::snprintf(out, size, "mate %d", moves);
    if (shown != nullptr) {
      *shown = c->line;
    } else {
      bestline = c->line;
      bestlength = c->line.count;
    }
    return;
  }
  std::snprintf(out, size, "cp %d", score * 100 / 125);
}

// The line as far as it is legal (a table move in it might not be), as the
// words after pv; "" when not one move is.
void pvwords(const PvLine& pvl, int length, char* out, std::size_t size) {
  const int n = legalprefix(pvl, length);
  std::size_t at = 0;
  out[0] = '\0';
  for (int i = length; i > length - n && at < size; --i) {
    char text[6];
    movetext(pvl.moves[i], text);
    const char* head = i == length ? " pv" : "";
    at += static_cast<std::size_t>(std::snprintf(out + at, size - at, "%s %s", head, text));
  }
}

}  // namespace

void uciprogress(int depth, int seldepth, std::int64_t ms) {
  if (seldepth > 0)
    say("info depth %d seldepth %d nodes %lld nps %lld time %lld hashfull %d", depth, seldepth,
        static_cast<long long>(nodes), rate(ms), static_cast<long long>(ms), transfull());
  else
    say("info depth %d nodes %lld nps %lld time %lld hashfull %d", depth,
        static_cast<long long>(nodes), rate(ms), static_cast<long long>(ms), transfull());
}

void ucicurrmove(int depth, const Move& m, int number) {
  char text[6];
  movetext(m, text);
  say("info depth %d currmove %s currmovenumber %d", depth, text, number);
}

namespace uci {

bool report(const IterationReport& r) {
  const std::int64_t now = readms();
  strengthnote(r);
  if (r.searched > 0 && r.length > 0) {
    bestline.count = r.line->count;
    for (int i = 1; i <= r.length && i < PVSLOTS; ++i) bestline.moves[i] = r.line->moves[i];
    bestlength = r.length < PVSLOTS ? r.length : PVSLOTS - 1;
  }
  if (!r.complete) return false;
  lim.done = r.depth;
  lim.lastinfo = now;

  const std::int64_t ms = now - lim.begun;
  const long long nps = static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
  char score[32];
  char pv[PVSLOTS * 6 + 8];
  if (r.nlines > 0) {
    // MultiPV: every line is exact, best first.
    for (int k = 0; k < r.nlines; ++k) {
      PvLine shown = r.lines[k];
      scoretext(r.moves->moves[k].score, shown.count, score, sizeof score, &shown);
      pvwords(shown, shown.count, pv, sizeof pv);
      say("info depth %d seldepth %d multipv %d score %s nodes %lld nps %lld time %lld%s", r.depth,
          maxply - lim.rootply, k + 1, score, static_cast<long long>(nodes), nps,
          static_cast<long long>(ms), pv);
    }
  } else {
    scoretext(r.score, r.length, score, sizeof score);
    // A score on the edge of the window is only a bound: a re-search follows.
    // (A mate is exact whatever the window: no score lies beyond it.)
    const bool mate = r.score >= 10000 || r.score <= -10000;
    const char* bound = mate                                  ? ""
                        : r.score <= r.low && r.low > -10000   ? " upperbound"
                        : r.score >= r.high && r.high < 10000 ? " lowerbound"
                                                              : "";
    pvwords(bestline, bestlength, pv, sizeof pv);
    say("info depth %d seldepth %d score %s%s nodes %lld nps %lld time %lld%s", r.depth,
        maxply - lim.rootply, score, bound, static_cast<long long>(nodes), nps,
        static_cast<long long>(ms), pv);
  }

  // Whether to start another iteration.
  const std::int64_t span = now - lim.lastreport;
  const std::int64_t before = lim.lastspan;
  lim.lastreport = now;
  lim.lastspan = span;
  if (lim.stop || strengthspent()) return false;
  if (lim.pondering || lim.infinite) return true;
  if (lim.nodes > 0 && nodes >= lim.nodes) return false;
  if (!lim.clock) return true;
  if (r.searched == 1) return false;  // the only move: no time to spend on it
  // The next iteration is expected to take this one's length times the growth
  // seen from the one before (between 2 and 6 times). Start it only if it can
  // end by twice the target and before the hard limit.
  std::int64_t growth = before > 0 ? (span + before - 1) / before : 4;
  if (growth < 2) growth = 2;
  if (growth > 6) growth = 6;
  const std::int64_t elapsed = now - lim.start;
  const std::int64_t end = elapsed + span * growth;
  return elapsed < lim.target && end <= 2 * lim.target && end <= lim.hard;
}

}  // namespace uci
