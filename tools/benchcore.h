// The fixed bench: a seeded new game, a few opening lines, one computer move
// searched to a given depth without a time limit. The node counts are the
// search's signature: they change only when its behaviour does.
#pragma once

#include <cstdint>

inline constexpr int BENCHOPENINGS = 6;
inline constexpr unsigned BENCHSEED = 20261222;
// The full search's bench depth.
inline constexpr int FULLBENCHDEPTH = 12;
// Moves from the initial position; the first line is empty.
extern const char* const benchopenings[BENCHOPENINGS];

struct BenchResult {
  bool ok;          // false when an opening line could not be played
  int failed;       // index of that line, -1 when ok
  std::int64_t total;
  std::int64_t nodes[BENCHOPENINGS];
  double seconds;   // table update and search, set-up excluded
};

// Runs the bench on the global game state, which it sets up from scratch for
// every opening; it leaves search output and resignation switched off.
// full: the full-strength search, with its table cleared for each opening.
BenchResult runbench(int depth, bool full = false);
