// Preloaded into the qchess binary by the transcript tests: a clock that
// stands still (QCHESS_SHIM_TIME, default 1000000000) or moves by
// QCHESS_SHIM_STEP seconds at every reading, so seeds and timings repeat.
// The steady millisecond clock stands still as well, so nothing the program
// times in milliseconds ever runs out under the shim, unless
// QCHESS_SHIM_STEADY=run lets it run.
#include <dlfcn.h>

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

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
  static const bool steadyruns = [] {
    const char* v = std::getenv("QCHESS_SHIM_STEADY");
    return v != nullptr && v[0] == 'r';
  }();
  if (!steadyruns && (id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW || id == CLOCK_BOOTTIME)) {
    ts->tv_sec = 1000000;
    ts->tv_nsec = 0;
    return 0;
  }
  using Real = int (*)(clockid_t, timespec*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real != nullptr ? real(id, ts) : -1;
}
