// The root: iterative deepening inside aspiration windows, time control,
// search output and resignation.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "search/fullsearch.h"
#include "search/search.h"

int resigncounter;
std::time_t (*clocksource)(std::time_t*) = std::time;
RootProgress rootprogress;
PvLine lastline{};
SearchRequest running;

std::int64_t (*msclocksource)() = [] {
  return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
};

namespace {

void printsearchline(int d, int best, int elapsed, const PvLine& rootline, int n) {
  std::printf("%d %d %d %lld ", d, best, elapsed, static_cast<long long>(nodes));
  for (int i = n; i >= 1; --i) {
    printsquare(rootline.moves[i].from);
    printsquare(rootline.moves[i].to);
    std::putchar(' ');
  }
  std::putchar('\n');
}

void sortroot(MoveList& list) {
  Move* m = list.moves;
  for (int i = 1; i <= list.last; ++i) {
    const Move key = m[i];
    int j = i - 1;
    while (j >= 0 && intcompare(m[j], key) > 0) {
      m[j + 1] = m[j];
      --j;
    }
    m[j + 1] = key;
  }
}

// MultiPV: the line of every root move searched in the iteration, by its
// entry at the time, and the best lines in the order of the sorted list.
PvLine movelines[MAXMOVES];
PvLine toplines[MAXROOTLINES];

// Keeps the k best scores so far, best first; returns how many it holds.
int keepbest(int* top, int held, int k, int v) {
  int j;
  if (held < k)
    j = held++;
  else if (top[k - 1] >= v)
    return held;
  else
    j = k - 1;
  while (j > 0 && top[j - 1] < v) {
    top[j] = top[j - 1];
    --j;
  }
  top[j] = v;
  return held;
}

// The lines of the first count entries of the sorted list.
int pickrootlines(const MoveList& list, int searched, int count) {
  int n = 0;
  for (; n < count && n <= list.last; ++n) {
    const Move& m = list.moves[n];
    int found = -1;
    for (int j = 0; j < searched && found < 0; ++j) {
      const Move& top = movelines[j].moves[movelines[j].count];
      if (samemove(top, m)) found = j;
    }
    if (found < 0) break;
    toplines[n].count = movelines[found].count;
    std::memcpy(&toplines[n].moves[1], &movelines[found].moves[1],
                sizeof(Move) * static_cast<std::size_t>(movelines[found].count));
  }
  return n;
}

}  // namespace

int intcompare(const Move& a, const Move& b) {
  if (a.score < b.score) return 1;
  if (a.score > b.score) return -1;
  return 0;
}

namespace {

// The previous best of a search that has finished no iteration yet.
constexpr int NOSCORE = 30000;

// After a root move: it brings a position about for the third time or ends
// the fifty moves, a draw the opponent may claim, as below the root.
bool drawnafter() { return repcount() >= 3 || board.h.ply - board.h.fiftybase > 99; }

// After side's move: the opponent is checkmated, which no claim undoes.
bool matedafter(int side) {
  const int opp = opponent[side];
  MoveList replies;
  replies.last = -1;
  genmoves(opp, replies);
  return replies.last < 0 && incheck(opp, piecetable[opp][0]) != 0;
}

// The root search of running.
bool rootsearch(int side) {
  PvLine rootline;
  rootline.count = 0;
  PvLine child;
  child.count = 0;
  const std::time_t start = readclock();
  MoveList list;
  rootstart(side, list);
  stopcountdown = STOPINTERVAL;
  agetrans();
  rootprogress.total = list.last + 1;

  int d = 1;
  int low = -900, high = MATESCORE;
  bool researching = false, faillow = false;
  int prevbest = NOSCORE;
  int best = -MATESCORE;
  int n = 0;
  bool improved = false;
  Move bestmove{};
  int elapsed = 0;         // whole seconds, for the console's line
  std::int64_t elapsedms = 0;  // what the limit is measured against: the move's own time
  int searched = 0;
  // MultiPV: an open window, alpha at the k-th best score so far.
  const int k = running.lines < 1 ? 1 : running.lines > MAXROOTLINES ? MAXROOTLINES : running.lines;
  const bool multi = k > 1;
  if (multi) low = -MATESCORE;
  int top[MAXROOTLINES];

  while (timeleft == 1 && d <= MAXDEPTH) {
    board.h.posscore[WHITE] = board.h.posscore[BLACK] = 0;
    best = -MATESCORE;
    int alpha = low;
    searched = 0;
    rootprogress.depth = d;
    rootprogress.searched = 0;
    int held = 0;
    for (int i = 0; i <= list.last; ++i) {
      Move& m = list.moves[i];
      if (running.rootmove != nullptr) running.rootmove(m, i + 1, d);
      const Header saved = board.h;
      playmove(side, m);
      int v;
      if (drawnafter()) {
        v = matedafter(side) ? MATESCORE : 0;
        child.count = 0;
      } else {
        v = -search(side, d - 1, -high, -alpha, child);
      }
      if (searchstopped) {
        // The move was not searched to the end: it counts for nothing.
        board.h = saved;
        unplaymove(side, m);
        timeleft = 0;
        break;
      }
      ++searched;
      rootprogress.searched = searched;
      m.score = v;
      if (v > best) {
        best = v;
        bestmove = m;
        improved = true;
        extendline(rootline, child, m);
        n = rootline.count;
        if (v > alpha && !multi) alpha = v < high ? v : high - 1;
      }
      if (multi) {
        extendline(movelines[i], child, m);
        held = keepbest(top, held, k, v);
        if (held == k && top[k - 1] > alpha) alpha = top[k - 1] < high ? top[k - 1] : high - 1;
      }
      board.h = saved;
      unplaymove(side, m);
      elapsed = static_cast<int>(readclock() - start);
      // From the search's start, or from the ponder hit that made it the move's own.
      elapsedms = readms() - movestartms;
      checkmovetime(movestartms + elapsedms);
      if (elapsedms >= running.movetime && d > 2 && best >= prevbest - 10 && !faillow) timeleft = 0;
      if (timeleft != 1) break;
    }
    // Cut short before its first move was done, the iteration says nothing:
    // the previous one stands.
    if (searchstopped && searched == 0 && prevbest != NOSCORE) best = prevbest;
    sortroot(list);
    if (running.report != nullptr) {
      const bool complete = searched == list.last + 1;
      const int nlines = multi && complete ? pickrootlines(list, searched, k) : 0;
      const IterationReport r{d,    best, searched, complete,
                              &rootline, n,    &list,    low,
                              high, nlines > 0 ? toplines : nullptr, nlines};
      if (!running.report(r)) timeleft = 0;
    } else if (running.print) {
      printsearchline(d, best, elapsed, rootline, n);
    }

    if (multi) {
      // Every line exact: no aspiration, a new depth each time.
      d += 1;
    } else if (best <= low && !researching) {
      timeleft = 1;
      low = -MATESCORE;
      high = best + 2;
      researching = true;
      faillow = true;
      if (high < -899) high = -890;
    } else if (best >= high && !researching) {
      low = best - 2;
      high = MATESCORE;
      researching = true;
    } else {
      d += 1;
      low = best - 50;
      high = best + 50;
      researching = false;
      faillow = false;
      if (high < -899) high = -890;
    }
    if (low >= MATESCORE) low = MATESCORE - 10;
    if (multi) {
      low = -MATESCORE;
      high = MATESCORE;
    }
    if (!faillow && elapsedms >= running.movetime) timeleft = 0;
    if (best == MATESCORE) timeleft = 0;
    prevbest = best;
    if (searchstopped) break;  // a fail low cannot bring it back
    if (d > running.depth) break;
  }

  if (running.print) std::printf("Exit move = %d.%d\n", d, searched);
  if (resignafter(best)) return false;
  if (end_game) return false;
  if (list.last < 0) return false;
  // No move ever scored above a mate against us: play the first of the list.
  bmove = improved ? bestmove : list.moves[0];
  lastline = rootline;
  if (!improved) lastline.count = 0;
  return true;
}

// While a request asks for it: its stop test, then its deadline and node limit.
bool requeststop() {
  if (running.stop != nullptr && running.stop()) return true;
  if (running.deadline > 0 && readms() >= running.deadline) return true;
  return running.nodes > 0 && nodes >= running.nodes;
}

}  // namespace

void rootstart(int side, MoveList& list) {
  rootprogress = RootProgress{1, 0, 0, readms()};
  movestartms = rootprogress.startms;
  checkmovetime(movestartms);
  list.last = -1;
  genmoves(side, list);
  if (running.filter != nullptr) {
    int kept = -1;
    for (int i = 0; i <= list.last; ++i)
      if (running.filter(list.moves[i])) list.moves[++kept] = list.moves[i];
    if (kept >= 0) list.last = kept;
  }
  searchstopped = false;
  maxply = board.h.ply;
}

bool resignafter(int best) {
  if (!running.resign) return false;
  if (best < -799) {
    std::puts("QuorlenChess thinking about resigning");
    resigncounter += 1;
    if (resigncounter > 3) {
      if (xboard) {
        std::puts("resign");  // the protocol's word, once: no search follows in this game
      } else {
        std::puts("QuorlenChess resigns");
        std::puts("computer resigns");
      }
      end_game = 1;
      return true;
    }
  } else {
    resigncounter = 0;
  }
  return false;
}

bool firstlevel(int side) {
  SearchRequest q;
  q.side = side;
  q.depth = maxdepth;
  q.movetime = xboardclock.fixedms;
  q.resign = do_resign != 0;
  q.print = disppv != 0;
  running = q;
  return rootsearch(side);
}

SearchResult think(const SearchRequest& request) {
  running = request;
  // A mate in n moves lies within 2n - 1 plies.
  if (request.mate > 0 && 2 * std::int64_t{request.mate} - 1 < running.depth)
    running.depth = 2 * request.mate - 1;
  nodes = transhits = transadds = 0;
  timeleft = 1;
  const bool limited = request.stop != nullptr || request.deadline > 0 || request.nodes > 0;
  stoptest = limited ? requeststop : nullptr;
  const bool chosen = (request.first != nullptr && request.first()) ||
                      (request.full ? fullrootsearch(request.side) : rootsearch(request.side));
  stoptest = nullptr;
  return {chosen, bmove, nodes, transhits, transadds};
}
