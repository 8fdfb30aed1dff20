// Replies to a front end: each one a single write, so that a line is never
// split between writes, and moves in coordinates.
#include <cstdarg>
#include <cstdio>

#include "frontend/frontend.h"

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

void printable(const char* p, std::size_t n, char* out, std::size_t size) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && p[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c != 0x7f) {
      if (at + 1 >= size) break;
      out[at++] = static_cast<char>(c);
    } else {
      // A control byte could end the line for the reader: it is shown, not sent.
      if (at + 4 >= size) break;
      out[at++] = '\\';
      out[at++] = 'x';
      out[at++] = hex[c >> 4];
      out[at++] = hex[c & 15];
    }
  }
  if (size > 0) out[at] = '\0';
}
