// Replies to a front end: each one a single write, so that a line is never
// split between writes, and moves in coordinates.
#include <cstdarg>
#include <cstdio>

#include "driver/driver.h"

namespace {
char outline[4096];
}  // namespace

void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(outline, sizeof outline - 1, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t len = static_cast<std::size_t>(n) < sizeof outline - 1 ? static_cast<std::size_t>(n)
                                                                      : sizeof outline - 2;
  outline[len++] = '\n';
  std::fwrite(outline, 1, len, stdout);
}

void movetext(const Move& m, char* out) {
  out[0] = static_cast<char>('a' + file(m.from));
  out[1] = static_cast<char>('1' + rank(m.from));
  out[2] = static_cast<char>('a' + file(m.to));
  out[3] = static_cast<char>('1' + rank(m.to));
  out[4] = m.special >= KNIGHT && m.special <= QUEEN ? " pnbrq"[m.special] : '\0';
  out[5] = '\0';
}
