// Test helpers for searches run in this process: a clock that stands still
// and a standard input with nothing on it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <ctime>

constexpr std::time_t FROZEN = 1000000000;
inline std::time_t frozen(std::time_t* t) {
  if (t) *t = FROZEN;
  return FROZEN;
}

// Standard input replaced by an empty pipe that stays open, so the search
// reads nothing while it runs in this process.
class Quietinput {
 public:
  Quietinput() {
    if (pipe(fds_) != 0) std::abort();
    saved_ = dup(0);
    dup2(fds_[0], 0);
  }
  Quietinput(const Quietinput&) = delete;
  Quietinput& operator=(const Quietinput&) = delete;
  ~Quietinput() {
    dup2(saved_, 0);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};
