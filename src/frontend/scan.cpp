// Numbers in command lines, read as every front end reads them.
#include <cctype>
#include <climits>
#include <cstdint>

#include "frontend/frontend.h"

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
