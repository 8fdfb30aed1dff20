// qchess-bench [DEPTH]: a fixed search from fixed openings; prints the node
// signature (total nodes) and the rate. The signature changes only when the
// search's behaviour does.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "fen.h"
#include "search/search.h"

namespace {

constexpr unsigned SEED = 20261222;
const char* const openings[] = {
    "",
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5",
    "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3",
};

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 6;
  if (depth < 1 || depth > 31) {
    std::fprintf(stderr, "usage: qchess-bench [DEPTH 1..31]\n");
    return 2;
  }
  disppv = 0;
  do_resign = 0;
  std::int64_t total = 0;
  double seconds = 0;
  for (const char* line : openings) {
    std::srand(SEED);
    cleartrans();
    drawkeys();
    initboard();
    initsquaretable();
    initattacktab();
    int side = WHITE;
    if (!playline(line, &side)) {
      std::fprintf(stderr, "qchess-bench: bad opening line: %s\n", line);
      return 2;
    }
    player = compplayer = side;
    maxdepth = depth;
    maxtime = DEFAULTMAXTIME;
    nodes = transhits = transadds = 0;
    const auto start = std::chrono::steady_clock::now();
    updatesquaretable();
    timeleft = 1;
    firstlevel(side);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-60s nodes %lld\n", *line ? line : "(initial position)",
                static_cast<long long>(nodes));
    total += nodes;
  }
  std::printf("Nodes searched: %lld\n", static_cast<long long>(total));
  std::printf("Nodes/second: %.0f\n", seconds > 0 ? static_cast<double>(total) / seconds : 0.0);
  return 0;
}
