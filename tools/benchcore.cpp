/*
 * Runs each opening as a separate new game on the global state, searches one move and adds up
 * nodes and time. Rebuilding everything inside the loop keeps one opening's tables from changing
 * the next one's count.
 */
#include "benchcore.h"

#include <chrono>
#include <cstdlib>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/fullsearch.h"
#include "search/search.h"

const char* const benchopenings[BENCHOPENINGS] = {
    "",
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5",
    "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3",
};

BenchResult runbench(int depth, bool full) {
  BenchResult r{};
  r.ok = true;
  r.failed = -1;
  disppv = 0;
  do_resign = 0;
  for (int i = 0; i < BENCHOPENINGS; ++i) {
    // A new game as the program starts one, with the seed fixed.
    seedrandom(BENCHSEED);
    cleartrans();
    if (full) {
      fullready();
      fullclear();
    }
    drawkeys();
    initboard();
    initsquaretable();
    initattacktab();
    int side = WHITE;
    // playline moves side on with the line: the fourth opening has nine moves, so Black is
    // searched there.
    if (!playline(benchopenings[i], &side)) {
      r.ok = false;
      // Stops at once, leaving total and seconds covering only the openings before i, so callers
      // must test ok first.
      r.failed = i;
      return r;
    }
    // Everything else the search reads, as it stands before a first turn.
    player = compplayer = side;
    selfplay = nocomp = 0;
    end_game = 0;
    et = 0;
    // firstlevel takes no depth argument, so the limit reaches it through this global.
    maxdepth = depth;
    maxtime = DEFAULTMAXTIME;
    nodes = transhits = transadds = 0;
    const auto start = std::chrono::steady_clock::now();
    updatesquaretable();
    timeleft = 1;
    if (full) {
      SearchRequest q;
      q.side = side;
      q.depth = depth;
      q.full = true;
      think(q);
    } else {
      firstlevel(side);
    }
    r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.nodes[i] = nodes;
    r.total += nodes;
  }
  return r;
}
