// The lines a front end shows of a search: how far a line is legal from the
// root, the best line kept from one report to the next, and a mate score's
// distance from the probe (with the probe's line), kept while it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "frontend/lines.h"
#include "frontend/reply.h"
#include "search/search.h"

PvLine bestline;
int bestlength = 0;

namespace {

// A mate score's distance, from the probe; kept for the rest of the search
// while the score's side stays the same: the best line's, and under MultiPV
// one for each root move's line.
struct MateCache {
  bool valid;
  int sign;        // the search's score: 1 mating, -1 mated
  Move first;      // first move of the search's line, from -1 for none
  int moves;       // the probe's answer: N, -N, or 0 for none
  bool exact;
  bool more;       // it ran out of nodes: more may prove more
  std::int64_t spent;  // the nodes it was given
  PvLine line;
};
MateCache matecache;
MateCache linecache[MAXROOTLINES];
int nlinecache = 0;

}  // namespace

// How many moves of the line are legal in sequence from the root (the line
// keeps its order of play in slots length down to 1). A line can carry moves
// left over from another branch, so each one is matched against the moves
// generated where it would be played, and the generated move is what is
// made: its captured piece is the one that stands there.
int legalprefix(int side, const PvLine& pv, int length) {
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
      if (samemove(list.moves[j], m)) found = j;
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

namespace {

// The last line printed at the top rank: its first move and its mate distance.
Move lastshown = emptymove;
int lastshownmate = 0;

}  // namespace

bool legalnamed(int side, const Move& m, Move& out) {
  if (m.from < 0) return false;
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  for (int i = 0; i <= list.last; ++i)
    if (samemove(list.moves[i], m)) {
      out = list.moves[i];
      return true;
    }
  return false;
}

void resetlines() {
  bestlength = 0;
  bestline.count = 0;
  matecache.valid = false;
  nlinecache = 0;
  lastshown = emptymove;
  lastshownmate = 0;
}

void noteshown(int side, const PvLine& pv, int length, int mate) {
  Move m;
  if (length < 1 || length >= PVSLOTS || !legalnamed(side, pv.moves[length], m)) return;
  lastshown = m;
  lastshownmate = mate;
}

bool shownmove(int side, Move& m) { return legalnamed(side, lastshown, m); }

void showorder(const int* mate, const int* cp, int n, int* order) {
  const auto rank = [&](int i) -> long long {
    return mate[i] > 0 ? 1000000 - mate[i] : mate[i] < 0 ? -1000000 - mate[i] : cp[i];
  };
  for (int k = 0; k < n; ++k) {
    int j = k;
    for (; j > 0 && rank(order[j - 1]) < rank(k); --j) order[j] = order[j - 1];
    order[j] = k;
  }
}

int shownlinemate() { return lastshown.from >= 0 ? lastshownmate : 0; }

const Move& shownfirst() { return lastshown; }

void keepline(const IterationReport& r) {
  if (r.searched > 0 && r.length > 0) {
    bestline.count = r.line->count;
    for (int i = 1; i <= r.length && i < PVSLOTS; ++i) bestline.moves[i] = r.line->moves[i];
    bestlength = r.length < PVSLOTS ? r.length : PVSLOTS - 1;
  }
}

void linewords(int side, const PvLine& pv, int length, char* out, std::size_t size) {
  const int n = legalprefix(side, pv, length);
  std::size_t at = 0;
  out[0] = '\0';
  for (int i = length; i > length - n && at < size; --i) {
    char text[6];
    movetext(pv.moves[i], text);
    at += static_cast<std::size_t>(std::snprintf(out + at, size - at, " %s", text));
  }
}

namespace {

// The root move a line's probe is held to.
Move onlymove;
bool onlythis(const Move& m) {
  return samemove(m, onlymove);
}

// Runs the probe for c's sign (its first root move alone, or any), fresh or
// again on more nodes (each time the search reports the mate again: a long
// search proves more), split among the lines that share them.
void probe(int side, MateCache& c, bool fresh, int lines, std::int64_t (*budget)(std::int64_t),
           const Move* prefer, bool (*allow)(const Move&)) {
  if (!fresh && (c.exact || !c.more || c.spent >= MATEMOST)) return;
  const std::int64_t want = fresh ? MATENODES : 2 * c.spent;
  std::int64_t share = budget(want) / (lines > 1 ? lines : 1);
  if (lines > 1 && share < 10000) share = 10000;
  c.valid = true;
  c.spent = want;
  c.moves = matedistance(side, MATEMAXMOVES, share, c.line, c.exact, c.sign, prefer, allow);
  c.more = !c.exact && mateunfinished;
}

// The distance comes with its line to the mate, or not at all.
int shownmate(int side, const MateCache& c, int sign, PvLine* shown) {
  const int moves = c.moves;
  if (moves != 0 && (c.exact || (moves > 0) == (sign > 0)) && c.line.count > 0 &&
      legalprefix(side, c.line, c.line.count) == c.line.count) {
    if (shown != nullptr) {
      *shown = c.line;
    } else {
      bestline = c.line;
      bestlength = c.line.count;
    }
    return moves;
  }
  return 0;
}

}  // namespace

int matemoves(int side, int score, PvLine* shown, std::int64_t (*budget)(std::int64_t),
              bool (*allow)(const Move&)) {
  const int sign = score > 0 ? 1 : -1;
  MateCache* c = &matecache;
  if (shown != nullptr) {
    // A MultiPV line: the mate of its own first move.
    if (shown->count <= 0 || legalprefix(side, *shown, shown->count) == 0) return 0;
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
    if (c == nullptr) return 0;
    probe(side, *c, fresh, running.lines, budget, &onlymove, onlythis);
  } else {
    Move first = emptymove;
    if (bestlength > 0 && legalprefix(side, bestline, bestlength) > 0)
      first = bestline.moves[bestlength];
    // An exact distance belongs to the position, whatever the line; a bound
    // may improve with the search's new first move tried first.
    const bool samefirst = samemove(c->first, first);
    const bool fresh = !c->valid || c->sign != sign || (!c->exact && !samefirst);
    if (fresh) {
      c->sign = sign;
      c->first = first;
    }
    probe(side, *c, fresh, 1, budget, first.from >= 0 ? &first : nullptr, allow);
  }
  return shownmate(side, *c, sign, shown);
}

int matemore(int side, int score, std::int64_t nodelimit, bool (*allow)(const Move&)) {
  const int sign = score > 0 ? 1 : -1;
  MateCache& c = matecache;
  if (c.valid && c.sign == sign && (c.exact || !c.more)) return shownmate(side, c, sign, nullptr);
  Move first = emptymove;
  if (bestlength > 0 && legalprefix(side, bestline, bestlength) > 0)
    first = bestline.moves[bestlength];
  PvLine line;
  bool exact = false;
  // The probe's table keeps what the last one proved, so this one starts
  // from there, and ends as soon as it has a better answer to show; what it
  // returns replaces the answer held only where better.
  const bool held = c.valid && c.sign == sign && c.moves != 0;
  const int moves = matedistance(side, MATEMAXMOVES, nodelimit, line, exact, sign,
                                 first.from >= 0 ? &first : nullptr, allow,
                                 held ? std::abs(c.moves) : MATEMAXMOVES + 1);
  const bool better = moves != 0 && (!held || exact || std::abs(moves) < std::abs(c.moves));
  if (!held || better) {
    c.valid = true;
    c.sign = sign;
    c.first = first;
    c.moves = moves;
    c.exact = exact;
    c.line = line;
  }
  c.more = !c.exact && mateunfinished;
  c.spent = nodelimit;
  return shownmate(side, c, sign, nullptr);
}

bool mateexact() { return matecache.valid && matecache.exact; }

bool matemayimprove() { return !matecache.valid || (!matecache.exact && matecache.more); }
