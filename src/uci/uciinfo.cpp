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
#include "frontend/lines.h"
#include "frontend/reply.h"
#include "frontend/strength.h"
#include "frontend/timeman.h"
#include "search/search.h"
#include "uci/uci.h"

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
  if (ismate(score)) {
    matetext(score, out, size, shown);
  } else {
    std::snprintf(out, size, "cp %d", centipawns(score));
  }
}

// Nodes the probe may spend: want, less under a clock when the hard limit
// is near (at a rate it keeps to on slow machines).
std::int64_t matebudget(std::int64_t want) {
  if (lim.hard <= 0 || lim.pondering) return want;
  return timedbudget(want, lim.hard - (readms() - lim.start));
}

// Replaces a mate score's text and line by the probe's where it established
// one: the true distance, or a bound on the safe side (a mate no shorter, a
// defence no shorter than exists), with a line that ends in the mate. Without
// an answer a mate score shows as its centipawns: no distance is claimed.
void matetext(int score, char* out, std::size_t size, PvLine* shown) {
  const int moves = matemoves(side, score, shown, matebudget, nallowed > 0 ? rootallowed : nullptr);
  if (moves != 0)
    std::snprintf(out, size, "mate %d", moves);
  else
    std::snprintf(out, size, "cp %d", centipawns(score));
}

// The line as far as it is legal (a table move in it might not be), as the
// words after pv; "" when not one move is.
void pvwords(const PvLine& pvl, int length, char* out, std::size_t size) {
  std::memcpy(out, " pv", 3);
  linewords(side, pvl, length, out + 3, size - 3);
  if (out[3] == '\0') out[0] = '\0';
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
  keepline(r);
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
    const bool mate = r.score >= MATESCORE || r.score <= -MATESCORE;
    const char* bound = mate                                       ? ""
                        : r.score <= r.low && r.low > -MATESCORE   ? " upperbound"
                        : r.score >= r.high && r.high < MATESCORE ? " lowerbound"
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
  return anotheriteration(r.searched, now - lim.start, span, before, MoveTime{lim.target, lim.hard});
}

}  // namespace uci
