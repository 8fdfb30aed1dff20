// The transposition table: one directly indexed entry per first key, or, at
// a size the user set, one entry per slot that both keys hash to.
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/board.h"
#include "search/search.h"

TransEntry transtable[TRANSSIZE];
TransEntry* transarea = nullptr;
std::uint32_t transcount = TRANSSIZE;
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
int areamb = 0;  // the size of transarea in MiB, 0 for the default table

TransEntry* tablebase() { return transarea != nullptr ? transarea : transtable; }

}  // namespace

void cleartrans() {
  if (generation + 1 < MAXGENERATION) {
    ++generation;
  } else {
    TransEntry* t = tablebase();
    for (std::uint32_t i = 0; i < transcount; ++i) {
      t[i].depth = -100;
      t[i].flag = 99;
    }
    generation = 0;
  }
  lockbase = generation * KEYRANGE;
}

bool transprobe(int depth, int side, int& score, int& flag) {
  const TransEntry& e = transslot(board.h.transindex, board.h.boardhash);
  if (e.depth >= depth && e.lock == board.h.boardhash + lockbase && e.side == side) {
    ++transhits;
    score = e.score;
    flag = e.flag;
    return true;
  }
  return false;
}

void transstore(int score, int alpha, int beta, int depth, int side) {
  TransEntry& e = transslot(board.h.transindex, board.h.boardhash);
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
  const TransEntry* t = tablebase();
  const std::uint32_t step = transcount / 1000;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const TransEntry& e = t[i * step];
    const long key = e.lock - lockbase;
    used += e.side != 0 && e.flag != 99 && key >= 0 && key < KEYRANGE;
  }
  return used;
}

int transmb() { return areamb > 0 ? areamb : DEFAULTHASHMB; }

bool resizetrans(int mb) {
  if (mb == transmb()) return true;
  if (mb < 1 || mb > MAXHASHMB) return false;
  TransEntry* area = nullptr;
  std::uint32_t count = TRANSSIZE;
  if (mb != DEFAULTHASHMB) {
    count = static_cast<std::uint32_t>((static_cast<std::size_t>(mb) << 20) / sizeof(TransEntry));
    // Zeroed pages: side 0 matches nothing, and the system maps them only when written.
    area = static_cast<TransEntry*>(std::calloc(count, sizeof(TransEntry)));
    if (area == nullptr) return false;
#if defined(MADV_HUGEPAGE)
    // Probes land anywhere in a large table: big pages spare the address
    // translations most of their misses (where the system has them).
    constexpr std::uintptr_t HUGE = std::uintptr_t{1} << 21;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(area) + HUGE - 1) & ~(HUGE - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(area + count)) & ~(HUGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  }
  std::free(transarea);
  transarea = area;
  transcount = count;
  areamb = area != nullptr ? mb : 0;
  cleartrans();  // what the default table still holds is from before
  return true;
}
