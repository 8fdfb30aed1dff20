// The weaker player of UCI_LimitStrength: the same search, on a node budget,
// and then a choice among the root moves that gives each a random push.
//
// With E the UCI_Elo (ELOMIN to ELOMAX), the level L is E from SLOWBELOW up
// and SLOWBELOW - (SLOWBELOW - E) * SLOWPERCENT / 100 below it (there the
// same step of Elo costs less of both). Then
//   budget = BUDGETBASE * 2^((L - ELOMIN) / BUDGETSTEP)   nodes a search
//   push   = pushknots at L, joined by straight lines     score points (a pawn is 125)
// (the knots and the rest were fitted by matches; see scripts/elo-match.sh).
// Each root move of the last complete iteration draws a push from 0 to push
// with std::rand() (the seed is the one the game already draws from), and
// the move whose score and push add up to the most is played. Below the
// best, the root knows only bounds (a move that failed low scores at most
// what is shown), so before another move is played a search of that move
// alone, at the iteration's depth, checks that its true score with its push
// beats the best's; at most VERIFY moves are checked, then the best stays.
// A mate found is always played. At ELOMAX nothing is limited.
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "driver/driver.h"
#include "search/search.h"

int ucilimitstrength = 0;
int ucielo = ELOMAX;

namespace {

constexpr std::int64_t BUDGETBASE = 1000;
constexpr int BUDGETSTEP = 100;
constexpr int VERIFY = 3;
constexpr int SLOWBELOW = 1350;
constexpr int SLOWPERCENT = 50;

// The push at a few levels, weakest first: L at ELOMIN and the full level.
struct Knot {
  int level, push;
};
constexpr int PUSHKNOTS = 4;
constexpr Knot pushknots[PUSHKNOTS] = {
    {SLOWBELOW - (SLOWBELOW - ELOMIN) * SLOWPERCENT / 100, 307}, {SLOWBELOW, 170}, {1500, 73},
    {ELOMAX, 0}};

// Scores from here on are mates, won or lost.
constexpr int MATESCORE = 9000;

MoveList lastlist;  // root moves of the last complete iteration, best first
int lastdepth = 0;  // its depth
bool havelist = false;
std::int64_t budget = 0;  // nodes of the running search, 0 for no budget

bool limiting() { return ucilimitstrength != 0 && ucielo < ELOMAX; }

int level(int elo) {
  elo = elo < ELOMIN ? ELOMIN : elo > ELOMAX ? ELOMAX : elo;
  return elo >= SLOWBELOW ? elo : SLOWBELOW - (SLOWBELOW - elo) * SLOWPERCENT / 100;
}

// True when m, searched alone to depth, scores at least threshold for side.
bool scoresatleast(int side, const Move& m, int depth, int threshold) {
  const Header saved = board.h;
  const bool stopped = searchstopped;
  searchstopped = false;
  board.h.posscore[WHITE] = board.h.posscore[BLACK] = 0;
  PvLine child;
  child.count = 0;
  playmove(side, m);
  const int v = -search(side, depth - 1, -threshold, -threshold + 1, child);
  board.h = saved;
  unplaymove(side, m);
  searchstopped = stopped;
  return v >= threshold;
}

}  // namespace

std::int64_t strengthbudget(int elo) {
  const int above = level(elo) - ELOMIN;
  // 2^(above / step): whole doublings by shift, the rest from a table of
  // tenths of a doubling (2^(k/10) in thousandths).
  constexpr int tenths[10] = {1000, 1072, 1149, 1231, 1320, 1414, 1516, 1625, 1741, 1866};
  const int whole = above / BUDGETSTEP;
  const int part = (above % BUDGETSTEP) * 10 / BUDGETSTEP;
  return (BUDGETBASE << whole) * tenths[part] / 1000;
}

int strengthpush(int elo) {
  const int l = level(elo);
  int k = 0;
  while (k + 2 < PUSHKNOTS && l > pushknots[k + 1].level) ++k;
  const Knot& a = pushknots[k];
  const Knot& b = pushknots[k + 1];
  return a.push + (b.push - a.push) * (l - a.level) / (b.level - a.level);
}

std::int64_t strengthnodes(std::int64_t limit) {
  havelist = false;
  budget = limiting() ? strengthbudget(ucielo) : 0;
  if (budget == 0) return limit;
  return limit > 0 && limit < budget ? limit : budget;
}

bool strengthspent() { return budget > 0 && nodes >= budget; }

void strengthnote(const IterationReport& r) {
  if (!limiting() || !r.complete || r.moves == nullptr) return;
  lastlist.last = r.moves->last;
  for (int i = 0; i <= r.moves->last; ++i) lastlist.moves[i] = r.moves->moves[i];
  lastdepth = r.depth;
  havelist = true;
}

void strengthpick(int side, Move& best) {
  if (!limiting() || !havelist || lastlist.last < 1) return;
  const int top = lastlist.moves[0].score;
  if (top >= MATESCORE || top <= -MATESCORE) return;
  const int push = strengthpush(ucielo);
  int pushes[MAXMOVES];
  for (int i = 0; i <= lastlist.last; ++i) pushes[i] = std::rand() % (push + 1);
  const int bar = top + pushes[0];
  // The moves that may beat the best, most promising first.
  for (int tries = 0; tries < VERIFY; ++tries) {
    int pick = 0;
    int pickvalue = bar;
    for (int i = 1; i <= lastlist.last; ++i) {
      const int s = lastlist.moves[i].score;
      if (pushes[i] < 0 || s <= -MATESCORE) continue;
      if (s + pushes[i] > pickvalue) {
        pick = i;
        pickvalue = s + pushes[i];
      }
    }
    if (pick == 0) return;
    if (scoresatleast(side, lastlist.moves[pick], lastdepth, bar - pushes[pick] + 1)) {
      best = lastlist.moves[pick];
      return;
    }
    pushes[pick] = -1;  // checked: it stays below
  }
  // Otherwise the best stays the one the search chose: an iteration cut
  // short by the budget may have found a better one than the last complete.
}
