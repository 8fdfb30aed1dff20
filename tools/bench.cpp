// qchess-bench [DEPTH] [--polling] [--full]: a fixed search from fixed openings
// (--full: the full-strength search, default depth 12); prints
// the node signature (total nodes) and the rate. The signature changes only
// when the search's behaviour does. --polling asks a stop test that reads the
// clock and never stops, to price the test against a run without it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchcore.h"
#include "search/search.h"

namespace {
std::int64_t lastms;
bool neverstop() {
  lastms = readms();
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  int depth = 0;
  bool full = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--polling") == 0)
      stoptest = neverstop;
    else if (std::strcmp(argv[i], "--full") == 0)
      full = true;
    else
      depth = std::atoi(argv[i]) > 0 ? std::atoi(argv[i]) : -1;
  }
  if (depth == 0) depth = full ? FULLBENCHDEPTH : 6;
  if (depth < 1 || depth > 31) {
    std::fprintf(stderr, "usage: qchess-bench [DEPTH 1..31] [--polling] [--full]\n");
    return 2;
  }
  const BenchResult r = runbench(depth, full);
  if (!r.ok) {
    std::fprintf(stderr, "qchess-bench: bad opening line: %s\n", benchopenings[r.failed]);
    return 2;
  }
  for (int i = 0; i < BENCHOPENINGS; ++i) {
    const char* line = benchopenings[i];
    std::printf("%-60s nodes %lld\n", *line ? line : "(initial position)",
                static_cast<long long>(r.nodes[i]));
  }
  std::printf("Nodes searched: %lld\n", static_cast<long long>(r.total));
  std::printf("Nodes/second: %.0f\n",
              r.seconds > 0 ? static_cast<double>(r.total) / r.seconds : 0.0);
  return 0;
}
