// Preloaded into the qchess binary by the transcript tests: a clock that
// stands still (QCHESS_SHIM_TIME, default 1000000000) or moves by
// QCHESS_SHIM_STEP seconds at every reading, so seeds and timings repeat.
// The steady clock shows the same seconds (reading it moves nothing), so
// with a clock that stands still nothing the program times in milliseconds
// ever runs out, unless QCHESS_SHIM_STEADY=run lets it run. Input is never
// pending while the program thinks (a look at descriptor 0 that does not wait finds nothing),
// as with a user who types only at the prompt, unless QCHESS_SHIM_INPUT=live.
#include <dlfcn.h>
#include <poll.h>

#include <cstdlib>
#include <ctime>

namespace {
long long now = -1;
long long step = 0;

void startclock() {
  if (now >= 0) return;
  const char* start = std::getenv("QCHESS_SHIM_TIME");
  const char* by = std::getenv("QCHESS_SHIM_STEP");
  now = start ? std::atoll(start) : 1000000000LL;
  step = by ? std::atoll(by) : 0;
}
}  // namespace

extern "C" std::time_t time(std::time_t* t) {
  startclock();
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
    startclock();
    ts->tv_sec = static_cast<std::time_t>(now);
    ts->tv_nsec = 0;
    return 0;
  }
  using Real = int (*)(clockid_t, timespec*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real != nullptr ? real(id, ts) : -1;
}

extern "C" int poll(pollfd* fds, nfds_t n, int timeout) {
  static const bool live = [] {
    const char* v = std::getenv("QCHESS_SHIM_INPUT");
    return v != nullptr && v[0] == 'l';
  }();
  if (!live && timeout == 0 && n == 1 && fds[0].fd == 0) {
    fds[0].revents = 0;
    return 0;
  }
  using Real = int (*)(pollfd*, nfds_t, int);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "poll"));
  return real != nullptr ? real(fds, n, timeout) : -1;
}
