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
#include "search/fullsearch.h"
#include "frontend/strength.h"
#include "frontend/timeman.h"
#include "search/search.h"
#include "uci/uci.h"

using namespace uci;

namespace {

long long rate(std::int64_t ms) {
  return static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
}

// Nodes the probe may spend: want, less under a clock when the hard limit
// is near (at a rate it keeps to on slow machines).
std::int64_t matebudget(std::int64_t want) {
  if (lim.hard <= 0 || lim.pondering) return want;
  return timedbudget(want, lim.hard - (readms() - lim.start));
}

// In a search that the time or the stop ends, the probe runs for a share
// of the time spent so far after each iteration: as long again after a mate
// score (the search has found its move; the distance is what is left to
// know); after a score this decisive (in centipawns), which may hide a mate
// that the search's depth does not reach yet, four times as long in the first
// EAGERMS (a long forced mate shows well before the search would see it)
// and half as long after them (the search keeps its depth). What it proves is
// shown, and a mate for the side to move is played. A search to a depth or a
// node count shows its own scores (a mate's distance on the fixed budget).
constexpr int DECISIVE = 400;
constexpr std::int64_t EAGERMS = 500;
std::int64_t lookuntil;
bool (*lookouter)();
bool lookstop() { return readms() >= lookuntil || (lookouter != nullptr && lookouter()); }

bool looking() {
  return running.depth >= MAXDEPTH && running.mate == 0 && running.nodes == 0 && lim.nodes == 0 &&
         running.lines == 1;
}

// Each probe ends as soon as it has a better distance: one that comes
// before the share is over is shown at once, and the next probe goes on to
// shorten it; the last is the iteration's own line's.
int lookformate(int score, std::int64_t share) {
  lookuntil = readms() + share;
  lookouter = stoptest;
  stoptest = lookstop;
  // The nodes as well as the time are bounded (at about twice the rate it
  // keeps to), should the clock stand still. A probe that runs out of nodes
  // is run again while the share lasts: the table keeps its work.
  const std::int64_t most = matebudget(100000 + 10000 * share);
  std::int64_t spent = 0;
  int moves = 0;
  while (spent < most) {
    const int got = matemore(side, score, most - spent, nallowed > 0 ? rootallowed : nullptr);
    spent += matenodes;
    const bool changed = got != moves;
    moves = got;
    if (!matemayimprove() || lookstop()) break;
    if (changed && moves != 0) reportmate(moves);
  }
  stoptest = lookouter;
  return moves;
}

// A mate score's text, from the probe (below).
void matetext(int score, char* out, std::size_t size, PvLine* shown);

// Score as UCI shows it: centipawns of a pawn of 100, or mate in moves. The
// scores carry no distance: the mate probe gives it, and the line to show,
// which replaces the search's (shown, or without it the best line).
void scoretext(int score, [[maybe_unused]] int length, char* out, std::size_t size,
               PvLine* shown = nullptr) {
  const bool mate = ismate(score);
  const int asked = shown == nullptr ? heldscore(score) : score;
  if (mate && (shown != nullptr || !looking())) {
    matetext(score, out, size, shown);
  } else if (shown == nullptr && looking() &&
             (ismate(asked) || centipawns(score) >= DECISIVE || centipawns(score) <= -DECISIVE)) {
    const std::int64_t spent = readms() - lim.begun;
    const int moves = lookformate(asked, ismate(asked)       ? spent + 50
                                         : spent < EAGERMS ? 4 * spent + 5
                                                           : spent / 2 + 5);
    if (moves != 0) {
      std::snprintf(out, size, "mate %d", moves);
      lim.held = moves > 0 ? 1 : -1;
    } else {
      std::snprintf(out, size, "cp %d", centipawns(score));
    }
  } else {
    std::snprintf(out, size, "cp %d", centipawns(score));
  }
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
  const int full = running.full ? fullfull() : transfull();
  if (seldepth > 0)
    say("info depth %d seldepth %d nodes %lld nps %lld time %lld hashfull %d", depth, seldepth,
        static_cast<long long>(nodes), rate(ms), static_cast<long long>(ms), full);
  else
    say("info depth %d nodes %lld nps %lld time %lld hashfull %d", depth,
        static_cast<long long>(nodes), rate(ms), static_cast<long long>(ms), full);
}

void ucicurrmove(int depth, const Move& m, int number) {
  char text[6];
  movetext(m, text);
  say("info depth %d currmove %s currmovenumber %d", depth, text, number);
}

namespace uci {

namespace {

// The single line of an iteration with its score text: the bound as the
// window gives it (bound null), or the one given; noted as the line shown.
void sayscoreline(const IterationReport& r, const char* score, const char* bound) {
  if (bound == nullptr)
    bound = r.score <= r.low && r.low > -MATESCORE   ? " upperbound"
            : r.score >= r.high && r.high < MATESCORE ? " lowerbound"
                                                      : "";
  char pv[PVSLOTS * 6 + 8];
  pvwords(bestline, bestlength, pv, sizeof pv);
  // After a probe the line's time is the clock's now, as its lines' were.
  const std::int64_t shownms = readms() - lim.begun;
  say("info depth %d seldepth %d score %s%s nodes %lld nps %lld time %lld%s", r.depth,
      maxply - lim.rootply, score, bound, static_cast<long long>(nodes), rate(shownms),
      static_cast<long long>(shownms), pv);
  noteshown(side, bestline, bestlength, score[0] == 'm' ? std::atoi(score + 5) : 0);
}

}  // namespace

void reportmate(int moves) {
  const std::int64_t now = readms();
  lim.lastinfo = now;
  const std::int64_t ms = now - lim.begun;
  char pv[PVSLOTS * 6 + 8];
  pvwords(bestline, bestlength, pv, sizeof pv);
  say("info depth %d seldepth %d score mate %d nodes %lld nps %lld time %lld%s", lim.done,
      maxply - lim.rootply, moves, static_cast<long long>(nodes), rate(ms), static_cast<long long>(ms),
      pv);
  noteshown(side, bestline, bestlength, moves);
}

bool report(const IterationReport& r) {
  const std::int64_t now = readms();
  strengthnote(r);
  keepline(r);
  char score[32];
  char pv[PVSLOTS * 6 + 8];
  if (!r.complete) {
    // Cut short with a new best move, which is the move played: its line is
    // shown, with the score it has so far (no probe runs for it), unless a
    // mate the probe proved is shown already.
    if (r.searched > 0 && running.lines == 1 && shownlinemate() == 0 && bestlength > 0 &&
        !samemove(bestline.moves[bestlength], shownfirst())) {
      std::snprintf(score, sizeof score, "cp %d", centipawns(r.score));
      sayscoreline(r, score, "");
    }
    return false;
  }
  // The full search's move may take the whole budget while its score falls.
  if (lim.falling.hard > lim.hard && lim.done >= 4 && r.nlines == 0 && scorefalling(lim.score, r.score)) {
    lim.target = lim.falling.target;
    lim.hard = lim.falling.hard;
    if (running.deadline > 0) running.deadline = lim.start + lim.hard;
  }
  lim.done = r.depth;
  lim.lastinfo = now;
  lim.score = r.nlines > 0 ? 0 : r.score;

  const std::int64_t ms = now - lim.begun;
  const long long nps = static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
  if (r.nlines > 0) {
    // MultiPV: every line is exact; shown best first by what is shown (a
    // mate proved above a score the probe could not make one).
    static PvLine shown[MAXROOTLINES];
    static char scores[MAXROOTLINES][32];
    int order[MAXROOTLINES], mates[MAXROOTLINES], cps[MAXROOTLINES];
    for (int k = 0; k < r.nlines; ++k) {
      shown[k] = r.lines[k];
      scoretext(r.moves->moves[k].score, shown[k].count, scores[k], sizeof scores[k], &shown[k]);
      mates[k] = scores[k][0] == 'm' ? std::atoi(scores[k] + 5) : 0;
      cps[k] = scores[k][0] == 'm' ? 0 : std::atoi(scores[k] + 3);
    }
    showorder(mates, cps, r.nlines, order);
    for (int k = 0; k < r.nlines; ++k) {
      const int i = order[k];
      pvwords(shown[i], shown[i].count, pv, sizeof pv);
      say("info depth %d seldepth %d multipv %d score %s nodes %lld nps %lld time %lld%s", r.depth,
          maxply - lim.rootply, k + 1, scores[i], static_cast<long long>(nodes), nps,
          static_cast<long long>(ms), pv);
      if (k == 0) noteshown(side, shown[i], shown[i].count, mates[i]);
    }
  } else {
    scoretext(r.score, r.length, score, sizeof score);
    // A score on the edge of the window is only a bound: a re-search follows.
    // (A mate is exact whatever the window: no score lies beyond it.)
    const bool mate = r.score >= MATESCORE || r.score <= -MATESCORE;
    // The probe's exact distance (the shortest mate, the longest defence)
    // leaves nothing for more iterations to find.
    lim.solved = looking() && bestlength > 0 && score[0] == 'm' && mateexact();
    lim.shownmoves = score[0] == 'm' ? std::atoi(score + 5) : 0;
    sayscoreline(r, score, mate || score[0] == 'm' ? "" : nullptr);
  }

  // Whether to start another iteration: the span is the search's, the time
  // used includes the probe's.
  const std::int64_t span = now - lim.lastreport;
  const std::int64_t before = lim.lastspan;
  lim.lastreport = readms();
  lim.lastspan = span;
  if (lim.stop || strengthspent()) return false;
  // Mated, with a distance shown: deeper iterations change nothing, and the
  // probe goes on after the search to prove the distance exact.
  if (looking() && r.score <= -MATESCORE && lim.shownmoves < 0 && !lim.solved) return false;
  if (lim.pondering || lim.infinite) return true;
  if (lim.solved) return false;  // nothing left to find: the exact mate and its line
  if (lim.nodes > 0 && nodes >= lim.nodes) return false;
  if (!lim.clock) return true;
  return anotheriteration(r.searched, lim.lastreport - lim.start, span, before,
                          MoveTime{lim.target, lim.hard});
}

}  // namespace uci
