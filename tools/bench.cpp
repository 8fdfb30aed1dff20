// qchess-bench [DEPTH]: a fixed search from fixed openings; prints the node
// signature (total nodes) and the rate. The signature changes only when the
// search's behaviour does.
#include <cstdio>
#include <cstdlib>

#include "benchcore.h"

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 6;
  if (depth < 1 || depth > 31) {
    std::fprintf(stderr, "usage: qchess-bench [DEPTH 1..31]\n");
    return 2;
  }
  const BenchResult r = runbench(depth);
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
