// Descriptor 0 of the engine in a browser worker: the C library's read and
// poll replaced by the worker's queue of posted lines (web/input.js), so that
// the reader in src/frontend/input.cpp runs unchanged. Only descriptor 0 is
// ever read or polled.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {

int qchessread(void* buf, int len);  // blocks until a byte is there; 0 at the end
int qchesswaiting();                 // 1 when a read would not block

ssize_t read(int fd, void* buf, std::size_t count) {
  if (fd != 0) {
    errno = EBADF;
    return -1;
  }
  return qchessread(buf, count > 65536 ? 65536 : static_cast<int>(count));
}

int poll(pollfd* fds, nfds_t n, int /*timeout*/) {
  int ready = 0;
  for (nfds_t i = 0; i < n; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd == 0 && qchesswaiting() != 0) {
      fds[i].revents = POLLIN;
      ++ready;
    }
  }
  return ready;
}
}
