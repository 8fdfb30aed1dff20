// The reader of standard input: one buffer over descriptor 0 for the whole
// run, shared by every front end, so that input can be looked at while a
// search runs without a stdio buffer hiding bytes from poll.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/input.h"
#include "frontend/reply.h"


namespace {

char inbuf[INBUF];
int inlen = 0;            // bytes in inbuf
int inkept = 0;           // bytes of the lines kept for after the search
bool inended = false;     // end of input (or a read error) seen
bool wholelines = false;  // whole lines rather than console pieces
bool discarding = false;  // dropping the rest of a line too long for inbuf

}  // namespace

void resetinput() {
  inlen = inkept = 0;
  inended = discarding = false;
}

void setwholelines(bool whole) { wholelines = whole; }
bool inputended() { return inended; }
void releaselines() { inkept = 0; }

void fillinput(bool wait, int most) {
  if (inended) return;
  if (inlen == INBUF) {
    // A piece reader never lets the buffer fill at a blocking read; during a
    // search the kept lines simply wait, and nothing more is read until then.
    if (!wholelines) return;
    if (inkept > 0) {
      // Lines waiting for the search to end fill the buffer: they go, so that
      // stop can still be read.
      say("info string commands sent during the search dropped: no room for them");
      std::memmove(inbuf, inbuf + inkept, static_cast<std::size_t>(inlen - inkept));
      inlen -= inkept;
      inkept = 0;
    } else {
      say("info string line longer than %d bytes ignored", INBUF - 1);
      inlen = 0;
      discarding = true;
    }
  }
  if (!wait) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
  }
  const int room = INBUF - inlen < most ? INBUF - inlen : most;
  const ssize_t n = read(0, inbuf + inlen, static_cast<std::size_t>(room));
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) inended = true;
    return;
  }
  if (n == 0) {
    inended = true;
    return;
  }
  const int start = inlen;
  inlen += static_cast<int>(n);
  if (discarding) {
    const void* nl = std::memchr(inbuf + start, '\n', static_cast<std::size_t>(inlen - start));
    if (nl == nullptr) {
      inlen = start;
      return;
    }
    const int after = static_cast<int>(static_cast<const char*>(nl) - inbuf) + 1;
    std::memmove(inbuf + start, inbuf + after, static_cast<std::size_t>(inlen - after));
    inlen -= after - start;
    discarding = false;
  }
}

namespace {

// Length of the piece that starts at offset at: through its newline, or
// limit bytes, or what is left once input has ended; 0 while incomplete.
int piecelength(int at, int limit) {
  const int avail = inlen - at;
  const int span = avail < limit ? avail : limit;
  const void* nl = std::memchr(inbuf + at, '\n', static_cast<std::size_t>(span));
  if (nl != nullptr) return static_cast<int>(static_cast<const char*>(nl) - (inbuf + at)) + 1;
  if (avail >= limit) return limit;
  return inended ? avail : 0;
}

void dropbytes(int at, int n) {
  std::memmove(inbuf + at, inbuf + at + n, static_cast<std::size_t>(inlen - at - n));
  inlen -= n;
}

}  // namespace

bool takeline(int at, char* out) {
  const void* nl = std::memchr(inbuf + at, '\n', static_cast<std::size_t>(inlen - at));
  if (nl == nullptr) return false;
  const int end = static_cast<int>(static_cast<const char*>(nl) - inbuf);
  int n = end - at;
  std::memcpy(out, inbuf + at, static_cast<std::size_t>(n));
  if (n > 0 && out[n - 1] == '\r') --n;
  out[n] = '\0';
  dropbytes(at, end + 1 - at);
  return true;
}

bool readpiece(char* out, int size) {
  for (;;) {
    const int n = piecelength(0, size - 1);
    if (n > 0) {
      std::memcpy(out, inbuf, static_cast<std::size_t>(n));
      out[n] = '\0';
      dropbytes(0, n);
      return true;
    }
    if (inended) return false;
    // A byte at a time, as an unbuffered stream reads: what follows the line
    // stays in the pipe, where a look during the next search finds it.
    fillinput(true, 1);
  }
}

bool piecewaiting() {
  fillinput(false);
  return piecelength(0, PIECE - 1) > 0;
}

namespace {

// Shows act every line not yet looked at; false when there was none.
bool scanheld(LineAction act) {
  static char piece[INBUF];
  bool seen = false;
  for (;;) {
    int n;
    if (wholelines) {
      const void* nl = std::memchr(inbuf + inkept, '\n', static_cast<std::size_t>(inlen - inkept));
      if (nl == nullptr) return seen;
      n = static_cast<int>(static_cast<const char*>(nl) - (inbuf + inkept)) + 1;
      int len = n - 1;
      if (len > 0 && inbuf[inkept + len - 1] == '\r') --len;
      std::memcpy(piece, inbuf + inkept, static_cast<std::size_t>(len));
      piece[len] = '\0';
    } else {
      n = piecelength(inkept, PIECE - 1);
      if (n == 0) return seen;
      std::memcpy(piece, inbuf + inkept, static_cast<std::size_t>(n));
      piece[n] = '\0';
    }
    seen = true;
    if (act(piece))
      dropbytes(inkept, n);
    else
      inkept += n;
  }
}

}  // namespace

void scaninput(bool wait, LineAction act) {
  // What is held already comes first: a line that came with the one before
  // it (a stop in the same write as its go) is never waited for.
  fillinput(false);
  if (scanheld(act) || !wait || inended) return;
  fillinput(true);
  scanheld(act);
}
