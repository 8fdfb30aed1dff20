// Test helper: the words of a line of UCI output, and the value after a
// keyword of an info line.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The value after a keyword of an info line, or "" without it.
inline std::string field(const std::string& info, const std::string& key) {
  const std::vector<std::string> w = words(info);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == key) return w[i + 1];
  return "";
}
