// The transposition table: one directly indexed entry per first key.
#include "board/board.h"
#include "search/search.h"

TransEntry transtable[TRANSSIZE];
std::int64_t transhits;
std::int64_t transadds;

namespace {

// Entries are stamped with boardhash plus lockbase. Clearing moves lockbase
// to a range no stored lock holds, so every older entry stops matching
// without the 2,000,000 entries being touched; an entry that was never
// written has side 0 and never matches either. Only when the ranges run out
// is the table cleared entry by entry.
constexpr long MAXGENERATION = 1000;  // 1000 * 2,000,000 still fits a 32-bit long
long generation = 0;
long lockbase = 0;

}  // namespace

void cleartrans() {
  if (generation + 1 < MAXGENERATION) {
    ++generation;
  } else {
    for (TransEntry& e : transtable) {
      e.depth = -100;
      e.flag = 99;
    }
    generation = 0;
  }
  lockbase = generation * KEYRANGE;
}

bool transprobe(int depth, int side, int& score, int& flag) {
  const TransEntry& e = transtable[board.h.transindex];
  if (e.depth >= depth && e.lock == board.h.boardhash + lockbase && e.side == side) {
    ++transhits;
    score = e.score;
    flag = e.flag;
    return true;
  }
  return false;
}

void transstore(int score, int alpha, int beta, int depth, int side) {
  TransEntry& e = transtable[board.h.transindex];
  ++transadds;
  e.lock = board.h.boardhash + lockbase;
  e.side = static_cast<signed char>(side);
  e.depth = static_cast<short>(depth);
  if (score <= alpha) {
    e.flag = 1;
    e.score = score + 1;
  } else if (score < beta) {
    e.flag = 0;
    e.score = score;
  } else {
    e.flag = 2;
    e.score = score - 1;
  }
}

int transfull() {
  int used = 0;
  // Keys are sums of random numbers, far from uniform: the sample is spread.
  for (int i = 0; i < 1000; ++i) {
    const TransEntry& e = transtable[i * (TRANSSIZE / 1000)];
    const long key = e.lock - lockbase;
    used += e.side != 0 && e.flag != 99 && key >= 0 && key < KEYRANGE;
  }
  return used;
}
