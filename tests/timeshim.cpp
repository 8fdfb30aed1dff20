// Preloaded into the qchess binary by the transcript tests: a clock that
// stands still (QCHESS_SHIM_TIME, default 1000000000) or moves by
// QCHESS_SHIM_STEP seconds at every reading, so seeds and timings repeat.
#include <cstdlib>
#include <ctime>

namespace {
long long now = -1;
long long step = 0;
}  // namespace

extern "C" std::time_t time(std::time_t* t) {
  if (now < 0) {
    const char* start = std::getenv("QCHESS_SHIM_TIME");
    const char* by = std::getenv("QCHESS_SHIM_STEP");
    now = start ? std::atoll(start) : 1000000000LL;
    step = by ? std::atoll(by) : 0;
  }
  const auto v = static_cast<std::time_t>(now);
  now += step;
  if (t) *t = v;
  return v;
}
