// The weaker player of UCI_LimitStrength: the same search, on a node budget,
// and then a choice among the root moves that gives each a random push.
//
// From UCI_Elo E (ELOMIN to ELOMAX), two figures: the nodes a search may
// use and the widest push, in score points (a pawn is 125). Both are taken
// from the knots below, on straight lines between them. The knots were
// fitted by matches (scripts/elo-match.sh): 1350 and 1500 against stockfish
// at the same UCI_Elo, the ones below by qchess against itself.
//
// Each root move of the last complete iteration draws a push from 0 to the
// widest with drawrandom() (the seed is the one the game already draws
// from), and the move whose score and push add up to the most is played.
// Below the best, the root knows only bounds (a move that failed low scores
// at most what is shown), so before another move is played a search of that
// move alone, at the iteration's depth (at most VERIFYDEPTH) and on a share
// of the budget, checks that its true score with its push beats the best's;
// at most VERIFY moves are checked, then the best stays. A mate found is
// always played. At ELOMAX nothing is limited.
//
// The full search (Search=Full) has knots of its own, up to ELOFULLMAX: it
// gets far more from a node, so its budgets are smaller; its checks of a
// move are full searches.
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "frontend/strength.h"
#include "frontend/options.h"
#include "search/fullsearch.h"
#include "search/search.h"

int ucilimitstrength = 0;
int ucielo = ELOFULLMAX;

namespace {

struct Knot {
  int elo;
  std::int64_t nodes;
  int push;
};
constexpr int KNOTS = 6;
constexpr Knot knots[KNOTS] = {{ELOMIN, 36000, 200}, {950, 56000, 160},   {1150, 92000, 125},
                               {1350, 175000, 80},  {1500, 220000, 52}, {ELOMAX, 700000, 0}};
// The full search's knots, from short matches against stockfish at the same
// UCI_Elo (README).
constexpr Knot fullknots[KNOTS] = {{ELOMIN, 250, 260}, {1100, 600, 170},    {1350, 1500, 110},
                                   {1800, 25000, 38},  {1900, 60000, 15}, {ELOFULLMAX, 250000, 0}};
constexpr int VERIFY = 3;

// The knots of the search in force.
const Knot* knotsnow() { return searchfull != 0 ? fullknots : knots; }
int topnow() { return searchfull != 0 ? ELOFULLMAX : ELOMAX; }

// Scores from here on are decided games (mates, or an edge no push undoes):
// the move stays the search's.
constexpr int DECIDEDSCORE = 9000;

MoveList lastlist;  // root moves of the last complete iteration, best first
int lastdepth = 0;  // its depth
bool havelist = false;
std::int64_t budget = 0;  // nodes of the running search, 0 for no budget

bool limiting() { return ucilimitstrength != 0 && ucielo < topnow(); }

int clampelo(int elo) { return elo < ELOMIN ? ELOMIN : elo > topnow() ? topnow() : elo; }

// The knot at or below elo, below the last.
int knotbelow(int elo) {
  const Knot* k = knotsnow();
  int i = 0;
  while (i + 2 < KNOTS && elo >= k[i + 1].elo) ++i;
  return i;
}

// The check of a move is held to a share of the budget, counted in the
// stop test's calls (every STOPINTERVAL nodes of the tree, evaluated or
// not), and to a depth: a drawn ending can take the iterations to the
// deepest depth on table entries alone, where one more search of a move
// would run for minutes.
constexpr int VERIFYDEPTH = 10;
int verifychecks = 0;
int verifylimit = 0;
bool verifystop() { return ++verifychecks > verifylimit; }

// True when m, searched alone to depth, scores at least threshold for side;
// false also when the check ran out of its share.
bool scoresatleast(int side, const Move& m, int depth, int threshold) {
  if (searchfull != 0) return fullscoresatleast(side, m, depth, threshold, budget / 2 + 1);
  const Header saved = board.h;
  const bool stopped = searchstopped;
  bool (*const test)() = stoptest;
  searchstopped = false;
  stoptest = verifystop;
  stopcountdown = STOPINTERVAL;
  verifychecks = 0;
  verifylimit = static_cast<int>(budget / (2 * STOPINTERVAL)) + 1;
  board.h.posscore[WHITE] = board.h.posscore[BLACK] = 0;
  PvLine child;
  child.count = 0;
  playmove(side, m);
  const int v = -search(side, (depth < VERIFYDEPTH ? depth : VERIFYDEPTH) - 1, -threshold,
                        -threshold + 1, child);
  board.h = saved;
  unplaymove(side, m);
  const bool cut = searchstopped;
  searchstopped = stopped;
  stoptest = test;
  return !cut && v >= threshold;
}

}  // namespace

std::int64_t strengthbudget(int elo) {
  elo = clampelo(elo);
  const Knot& a = knotsnow()[knotbelow(elo)];
  const Knot& b = knotsnow()[knotbelow(elo) + 1];
  return a.nodes + (b.nodes - a.nodes) * (elo - a.elo) / (b.elo - a.elo);
}

int strengthpush(int elo) {
  elo = clampelo(elo);
  const Knot& a = knotsnow()[knotbelow(elo)];
  const Knot& b = knotsnow()[knotbelow(elo) + 1];
  return a.push + (b.push - a.push) * (elo - a.elo) / (b.elo - a.elo);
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
  if (top >= DECIDEDSCORE || top <= -DECIDEDSCORE) return;
  const int push = strengthpush(ucielo);
  int pushes[MAXMOVES];
  for (int i = 0; i <= lastlist.last; ++i) pushes[i] = drawrandom() % (push + 1);
  const int bar = top + pushes[0];
  // The moves that may beat the best, most promising first.
  for (int tries = 0; tries < VERIFY; ++tries) {
    int pick = 0;
    int pickvalue = bar;
    for (int i = 1; i <= lastlist.last; ++i) {
      const int s = lastlist.moves[i].score;
      if (pushes[i] < 0 || s <= -DECIDEDSCORE) continue;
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
