// The words of a command line, read as every front end reads them, and
// replies to a front end: each one a single write, so that a line is never
// split between writes, and moves in coordinates.
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/reply.h"


bool scanint(const char*& p, int& value) {
  const char* s = p;
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  std::int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
    if (v <= INT_MAX) v = v * 10 + (*s - '0');  // past INT_MAX the value only clamps
  if (negative) v = -v;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  p = s;
  return true;
}

const char* skipblanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
bool isword(const char* p, const char* w) {
  const std::size_t n = std::strlen(w);
  return std::strncmp(p, w, n) == 0 && (p[n] == '\0' || p[n] == ' ' || p[n] == '\t');
}
const char* wordend(const char* p) {
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  return p;
}
const char* nextword(const char* p) { return skipblanks(wordend(p)); }
void copyword(const char* p, char* out, std::size_t size) {
  std::size_t n = 0;
  while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && n + 1 < size) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
}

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
