// The transposition table: one directly indexed entry per first key, or, at
// a size the user set, buckets of cells that both keys choose.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <cerrno>
#include <sys/mman.h>
#endif

#include "board/board.h"
#include "search/search.h"

TransEntry transtable[TRANSSIZE];
TransBucket* transarea = nullptr;
TransBucket* transnear = nullptr;
long translock = 0;
unsigned transepoch = 1;
std::uint32_t transbuckets = 0;
std::uint32_t transcount = TRANSSIZE;
std::int64_t transhits;
std::int64_t transadds;

namespace {

// Entries are stamped with boardhash plus translock. Clearing moves translock
// to a range no stored lock holds, so every older entry stops matching
// without the 2,000,000 entries being touched; an entry that was never
// written has side 0 and never matches either. Only when the ranges run out
// is the table cleared entry by entry.
constexpr long MAXGENERATION = 1000;  // 1000 * 2,000,000 still fits a 32-bit long
long generation = 0;
int areamb = 0;  // the size of transarea in MiB, 0 for the default table

// The area's clears work the same way: a cell matches only in the epoch it
// was stored in, and only when the epochs run out is the area zeroed.
constexpr unsigned EPOCHS = (1u << EPOCHBITS) - 1;  // 1..EPOCHS; 0 is never written
unsigned age = 0;  // the running search's age, mod 2^AGEBITS

// The area as the system gave it, for giving it back.
void* areabase = nullptr;
std::size_t arealength = 0;

// The documented clear: every entry's depth and flag.
void cleardefault() {
  for (std::uint32_t i = 0; i < TRANSSIZE; ++i) {
    transtable[i].depth = -100;
    transtable[i].flag = 99;
  }
  generation = 0;
  translock = 0;
}

int celldepth(std::uint64_t c) {
  return static_cast<int>((c >> DEPTHSHIFT) & 127) - DEPTHBIAS;
}

// What a cell is worth keeping: nothing when it is of another epoch, else
// its depth, less for each search it has aged.
int cellworth(std::uint64_t c) {
  if (((c >> EPOCHSHIFT) & EPOCHS) != transepoch) return INT_MIN;
  const unsigned older = (age - static_cast<unsigned>(c >> AGESHIFT)) & ((1u << AGEBITS) - 1);
  return celldepth(c) - 8 * static_cast<int>(older);
}

// A page-aligned area of length bytes, every page written once; nullptr
// when it cannot be had.
TransBucket* allocatearea(std::size_t length) {
#if defined(__linux__)
  // Probes land anywhere in a large table: big pages spare the address
  // translations most of their misses (where the system has them). They are
  // asked for before the first write, which is when the system places them.
  constexpr std::size_t HUGE = std::size_t{1} << 21;
  void* p = mmap(nullptr, length + HUGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (raw + HUGE - 1) & ~(std::uintptr_t{HUGE} - 1);
  if (from > raw) munmap(p, from - raw);
  const std::size_t tail = HUGE - (from - raw);
  if (tail > 0) munmap(reinterpret_cast<void*>(from + length), tail);
  void* area = reinterpret_cast<void*>(from);
#if defined(MADV_HUGEPAGE)
  madvise(area, length, MADV_HUGEPAGE);
#endif
  bool written = false;
#if defined(MADV_POPULATE_WRITE)
  // The system maps every page now, and says so when it cannot (a signal
  // only interrupts it; an older system does not know the request).
  int done;
  do {
    done = madvise(area, length, MADV_POPULATE_WRITE);
  } while (done != 0 && (errno == EINTR || errno == EAGAIN));
  if (done == 0) {
    written = true;
  } else if (errno != EINVAL) {
    munmap(area, length);
    return nullptr;
  }
#endif
  if (!written) {
    volatile unsigned char* bytes = static_cast<unsigned char*>(area);
    for (std::size_t i = 0; i < length; i += 4096) bytes[i] = 0;
  }
  areabase = area;
  arealength = length;
  return static_cast<TransBucket*>(area);
#else
  void* p = std::calloc(length + sizeof(TransBucket), 1);
  if (p == nullptr) return nullptr;
  volatile unsigned char* bytes = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < length; i += 4096) bytes[i] = 0;
  const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t line = (raw + sizeof(TransBucket) - 1) & ~(std::uintptr_t{sizeof(TransBucket)} - 1);
  areabase = p;
  arealength = length;
  return reinterpret_cast<TransBucket*>(line);
#endif
}

void releasearea(void* base, std::size_t length) {
  if (base == nullptr) return;
#if defined(__linux__)
  munmap(base, length);
#else
  (void)length;
  std::free(base);
#endif
}

}  // namespace

void cleartrans() {
  if (transarea != nullptr) {
    if (++transepoch > EPOCHS) {
      std::memset(static_cast<void*>(transarea), 0, std::size_t{transcount} / BUCKETCELLS * sizeof(TransBucket));
      transepoch = 1;
    }
    return;
  }
  if (generation + 1 < MAXGENERATION) {
    ++generation;
  } else {
    cleardefault();
  }
  translock = generation * KEYRANGE;
}

void agetrans() { age = (age + 1) & ((1u << AGEBITS) - 1); }

namespace {

// The table a search runs on while the game's is set aside: the smallest
// area the bucket scheme allows, untouched until the first use.
constexpr std::uint32_t SCRATCHBUCKETS = 1u << 14;
TransBucket scratcharea[SCRATCHBUCKETS];

struct SetAside {
  TransBucket* area;
  TransBucket* near;
  std::uint32_t buckets, count;
  unsigned epoch, age;
};
SetAside aside{};

}  // namespace

void scratchtrans(bool on) {
  if (on) {
    aside = {transarea, transnear, transbuckets, transcount, transepoch, age};
    std::memset(static_cast<void*>(scratcharea), 0, sizeof scratcharea);
    transarea = scratcharea;
    transnear = nullptr;
    transbuckets = SCRATCHBUCKETS;
    transcount = SCRATCHBUCKETS * BUCKETCELLS;
    transepoch = 1;
    return;
  }
  transarea = aside.area;
  transnear = aside.near;
  transbuckets = aside.buckets;
  transcount = aside.count;
  transepoch = aside.epoch;
  age = aside.age;
}

bool bucketprobe(TransPlace& at, int depth, int side, int& score, int& flag) {
  at.match |= static_cast<std::uint64_t>(side - 1) << CHECKBITS;
  const std::uint64_t* cells = at.bucket->cells;
  for (int i = 0; i < BUCKETCELLS; ++i) {
    const std::uint64_t c = cells[i];
    if (((c ^ at.match) & MATCHMASK) != 0) continue;
    at.cell = i;
    at.seen = c;
    if (celldepth(c) < depth) return false;
    ++transhits;
    score = static_cast<std::int16_t>(static_cast<std::uint16_t>(c >> SCORESHIFT));
    flag = static_cast<int>((c >> FLAGSHIFT) & 3);
    return true;
  }
  int cell = 0;
  int least = cellworth(cells[0]);
  for (int i = 1; i < BUCKETCELLS; ++i) {
    const int worth = cellworth(cells[i]);
    if (worth < least) {
      least = worth;
      cell = i;
    }
  }
  at.cell = cell;
  at.seen = cells[cell];
  return false;
}

void bucketstore(const TransPlace& at, int score, int flag, int depth, int side) {
  // Scores and depths outside the cell's fields never come from a search;
  // such a result would be left out rather than stored wrong.
  if (score < INT16_MIN || score > INT16_MAX || depth < -DEPTHBIAS) return;
  if (depth > DEPTHBIAS - 1) depth = DEPTHBIAS - 1;
  std::uint64_t* cell = at.cell >= 0 ? &at.bucket->cells[at.cell] : nullptr;
  if (cell == nullptr || *cell != at.seen) {
    // No probe chose the cell, or the search since wrote this bucket: the
    // position's own cell, else the one of least worth.
    TransPlace again = at;
    int s, f;
    bucketprobe(again, INT_MAX, side, s, f);
    cell = &at.bucket->cells[again.cell];
  }
  *cell = at.match | (static_cast<std::uint64_t>(side - 1) << CHECKBITS) |
          (static_cast<std::uint64_t>(flag) << FLAGSHIFT) |
          (static_cast<std::uint64_t>(age) << AGESHIFT) |
          (static_cast<std::uint64_t>(depth + DEPTHBIAS) << DEPTHSHIFT) |
          (static_cast<std::uint64_t>(static_cast<std::uint16_t>(score)) << SCORESHIFT);
}

bool transprobe(int depth, int side, int& score, int& flag) {
  TransPlace at = transplace(depth);
  return transprobe(at, depth, side, score, flag);
}

void transstore(int score, int alpha, int beta, int depth, int side) {
  transstore(transplace(depth), score, alpha, beta, depth, side);
}

int transfull() {
  int used = 0;
  if (transarea != nullptr) {
    // 250 buckets of 4 cells, spread over the area (its near part included).
    const std::uint32_t step = transcount / BUCKETCELLS / 250;
    for (std::uint32_t i = 0; i < 250; ++i)
      for (const std::uint64_t c : transarea[i * step].cells)
        used += ((c >> EPOCHSHIFT) & EPOCHS) == transepoch;
    return used;
  }
  // Keys are sums of random numbers, far from uniform: the sample is spread.
  const std::uint32_t step = TRANSSIZE / 1000;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const TransEntry& e = transtable[i * step];
    const long key = e.lock - translock;
    used += e.side != 0 && e.flag != 99 && key >= 0 && key < KEYRANGE;
  }
  return used;
}

int transmb() { return areamb > 0 ? areamb : DEFAULTHASHMB; }

bool resizetrans(int mb) {
  if (mb == transmb()) return true;
  if (mb < 1 || mb > MAXHASHMB) return false;
  void* const oldbase = areabase;
  const std::size_t oldlength = arealength;
  if (mb == DEFAULTHASHMB) {
    // What the default table still holds is from before.
    cleardefault();
    transarea = nullptr;
    transbuckets = 0;
    transnear = nullptr;
    transcount = TRANSSIZE;
    areamb = 0;
    areabase = nullptr;
    arealength = 0;
  } else {
    const std::size_t length = static_cast<std::size_t>(mb) << 20;
    TransBucket* area = allocatearea(length);  // sets areabase on success
    if (area == nullptr) return false;
    transarea = area;
    transbuckets = static_cast<std::uint32_t>(length / sizeof(TransBucket));
    transnear = nullptr;
    if (mb >= NEARSPLITMB) {
      transbuckets -= NEARBUCKETS;
      transnear = area + transbuckets;
    }
    transcount = static_cast<std::uint32_t>(length / sizeof(TransBucket)) * BUCKETCELLS;
    areamb = mb;
    transepoch = 1;  // a new area is all zeros: nothing matches
  }
  releasearea(oldbase, oldlength);
  return true;
}
