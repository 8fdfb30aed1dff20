// The UCI search output that is not an iteration's line: progress while an
// iteration runs, the root move being searched, the last line before bestmove.
#include "driver/driver.h"
#include "search/search.h"

namespace {
long long rate(std::int64_t ms) {
  return static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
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
