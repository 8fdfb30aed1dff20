// Search: transposition table, alpha-beta with quiescence, root search with
// iterative deepening, aspiration windows, time control and resignation.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>

#include "board/board.h"

// ---- transposition table ---------------------------------------------------------

struct TransEntry {
  long lock;           // boardhash of the stored position
  int score;           // stored score, moved one point for bounds
  short depth;         // remaining depth of the storing node; -100 when cleared
  signed char side;    // colour that made the move into the position
  unsigned char flag;  // 0 exact, 1 upper bound, 2 lower bound, 99 cleared
};
static_assert(sizeof(long) != 8 || sizeof(TransEntry) == 16);
static_assert(sizeof(long) != 4 || sizeof(TransEntry) == 12);

inline constexpr int TRANSSIZE = 2000000;
extern TransEntry transtable[TRANSSIZE];
extern std::int64_t transhits;   // usable entries found this turn
extern std::int64_t transadds;   // stores made this turn

// The size of the default table in MiB, rounded (31 on 64-bit, 23 on 32-bit),
// and the largest size that can be asked for.
inline constexpr int DEFAULTHASHMB = static_cast<int>(
    (static_cast<long long>(TRANSSIZE) * static_cast<long long>(sizeof(TransEntry)) + (1 << 19)) >> 20);
inline constexpr int MAXHASHMB = sizeof(void*) >= 8 ? 4096 : 1024;
static_assert((static_cast<unsigned long long>(MAXHASHMB) << 20) / sizeof(std::uint64_t) <= 0xffffffffull);
// At any other size the table is allocated as buckets of half a cache line:
// a probe reads one line, and the store that follows writes the cell the
// probe chose in it. A bucket holds BUCKETCELLS cells, one 64-bit word each
// (low bit first):
//   check 28 bits, side - 1 1 bit, epoch 7 bits (the three compared),
//   flag 2 bits, age 3 bits, depth + 64 7 bits, score 16 bits.
// The epoch is the table's clear count (0 in a cell never written), the age
// the search that stored it; a store that finds no cell of its position
// replaces the cell of least worth, by depth and age.
inline constexpr int BUCKETCELLS = 4;
struct alignas(32) TransBucket {
  std::uint64_t cells[BUCKETCELLS];
};
static_assert(sizeof(TransBucket) == 32 && alignof(TransBucket) == 32);
inline constexpr int CHECKBITS = 28;
inline constexpr int EPOCHSHIFT = CHECKBITS + 1;
inline constexpr int EPOCHBITS = 7;
inline constexpr int FLAGSHIFT = EPOCHSHIFT + EPOCHBITS;
inline constexpr int AGESHIFT = FLAGSHIFT + 2;
inline constexpr int AGEBITS = 3;
inline constexpr int DEPTHSHIFT = AGESHIFT + AGEBITS;
inline constexpr int DEPTHBIAS = 64;  // depths -64..63; deeper ones are stored as 63
inline constexpr int SCORESHIFT = DEPTHSHIFT + 7;
static_assert(SCORESHIFT + 16 == 64);
inline constexpr std::uint64_t MATCHMASK = (std::uint64_t{1} << FLAGSHIFT) - 1;

extern TransBucket* transarea;      // nullptr for the default table
extern std::uint32_t transbuckets;  // buckets in transarea, 0 for the default table
extern std::uint32_t transcount;    // entries: TRANSSIZE, or BUCKETCELLS a bucket

// The two keys as one number below 2,000,000 squared (42 bits), mixed by an
// odd multiplier modulo 2^42, which maps distinct pairs to distinct numbers.
// The bucket comes from its top 32 bits, scaled to the count (the keys'
// low bits alone would not do: they are sums of table values and crowd
// around the middle of their range); the check is its low 28 bits. Two
// pairs in one bucket with one check are the same pair, as long as a bucket
// spans at most 2^18 values of the top bits: at least 2^14 buckets (1 MiB
// holds 2^15).
inline std::uint64_t transmix(int k0, int k1) noexcept {
  const std::uint64_t pair = static_cast<std::uint64_t>(static_cast<std::uint32_t>(k0)) * KEYRANGE +
                             static_cast<std::uint32_t>(k1);
  return (pair * 0x9E3779B97F4A7C15ull) & ((std::uint64_t{1} << 42) - 1);
}
static_assert((static_cast<std::uint64_t>(KEYRANGE) * KEYRANGE) >> 42 == 0);
static_assert(CHECKBITS == 10 + 18 && ((1 << 20) / sizeof(TransBucket)) >= (1u << 14));
inline TransBucket* transbucket(std::uint64_t mix) noexcept {
  return &transarea[((mix >> 10) * transbuckets) >> 32];
}
// Entries of the nodes near the leaves (remaining depth NEARDEPTH and
// below: most of the probes) serve their own neighbourhood of the tree and
// soon no one. In an area of NEARSPLITMB or more they live in a part of their own
// at its end (NEARMB), small enough for a cache to hold, so that their
// probes do not wait on memory, and the rest of the area keeps the deeper
// ones (transnear: that part, nullptr when the area is not split).
inline constexpr int NEARMB = 2;
inline constexpr int NEARDEPTH = 2;
extern TransBucket* transnear;
inline constexpr std::uint32_t NEARBUCKETS = (NEARMB << 20) / sizeof(TransBucket);
inline constexpr int NEARSPLITMB = 4 * NEARMB;  // the smallest area that is split
static_assert(NEARBUCKETS >= (1u << 14) && ((NEARSPLITMB - NEARMB) << 20) / sizeof(TransBucket) >= (1u << 14));
inline TransBucket* transbucket(std::uint64_t mix, int depth) noexcept {
  if (depth <= NEARDEPTH && transnear != nullptr) return &transnear[((mix >> 10) * NEARBUCKETS) >> 32];
  return transbucket(mix);
}

// Where the entry of the position on the board lives: its slot in the
// default table, or its bucket and the bits a cell of it must match. A
// probe there notes the cell a store should write (the position's own, or
// the one of least worth) and what it held; the store writes that cell
// unless the search in between changed it.
struct TransPlace {
  TransEntry* entry;
  TransBucket* bucket;
  std::uint64_t match;
  std::uint64_t seen;
  int cell;
};
// What clears move: the default table's locks are boardhash + translock;
// the area's cells match only in the epoch transepoch (1 and up).
extern long translock;
extern unsigned transepoch;
// depth: the node's, whose probes and stores go there.
inline TransPlace transplace(int depth) noexcept {
  if (transarea == nullptr) return TransPlace{&transtable[board.h.transindex], nullptr, 0, 0, -1};
  const std::uint64_t mix = transmix(board.h.transindex, board.h.boardhash);
  return TransPlace{nullptr, transbucket(mix, depth),
                    (mix & ((std::uint64_t{1} << CHECKBITS) - 1)) |
                        (static_cast<std::uint64_t>(transepoch) << EPOCHSHIFT),
                    0, -1};
}
bool bucketprobe(TransPlace& at, int depth, int side, int& score, int& flag);
void bucketstore(const TransPlace& at, int score, int flag, int depth, int side);

// The line the position after the move will have its entry in, for a prefetch.
inline const void* transslotafter(int colour, const Move& m, int depth) noexcept {
  if (transarea == nullptr) return &transtable[keyafter(0, colour, m)];
  return transbucket(transmix(keyafter(0, colour, m), keyafter(1, colour, m)), depth);
}

// The search that stores now, for the age of what it stores; each root
// search starts a new one.
void agetrans();
void cleartrans();
// The table's size in MiB; a new size, with an empty table whose every page
// has been written once, so that no search waits for the system to map it
// (false, and the table unchanged, when the memory cannot be had or mb is
// out of range).
int transmb();
bool resizetrans(int mb);
// True when the entry of the position on the board serves this node.
bool transprobe(int depth, int side, int& score, int& flag);
void transstore(int score, int alpha, int beta, int depth, int side);
// The same at the place transplace gave for that position, the store after
// the probe there.
inline bool transprobe(TransPlace& at, int depth, int side, int& score, int& flag) {
  if (at.bucket != nullptr) return bucketprobe(at, depth, side, score, flag);
  const TransEntry& e = *at.entry;
  if (e.depth >= depth && e.lock == board.h.boardhash + translock && e.side == side) {
    ++transhits;
    score = e.score;
    flag = e.flag;
    return true;
  }
  return false;
}
inline void transstore(const TransPlace& at, int score, int alpha, int beta, int depth, int side) {
  ++transadds;
  int flag = 0;
  if (score <= alpha) {
    flag = 1;
    score += 1;
  } else if (score >= beta) {
    flag = 2;
    score -= 1;
  }
  if (at.bucket != nullptr) {
    bucketstore(at, score, flag, depth, side);
    return;
  }
  TransEntry& e = *at.entry;
  e.lock = board.h.boardhash + translock;
  e.side = static_cast<signed char>(side);
  e.depth = static_cast<short>(depth);
  e.flag = static_cast<unsigned char>(flag);
  e.score = score;
}
// Per mille of the table in use, from a sample of 1000 entries.
int transfull();
// On: the game's table (its entries, epoch and age) is set aside and probes
// and stores go to a small empty one of their own; off: the game's is back
// as it was. For a search that must leave no trace (xboard's hint).
void scratchtrans(bool on);

// ---- alpha-beta --------------------------------------------------------------------

// Slot 0 unused; slot 1 is the deepest move, slot count the move at the owner.
inline constexpr int PVSLOTS = 128;
struct PvLine {
  int count;
  Move moves[PVSLOTS];
};

extern std::int64_t nodes;   // quiescence nodes this turn

// Scores carry no distance: a mated side scores -MATESCORE, and a bound the
// table keeps is one point inside it.
inline constexpr int MATESCORE = 10000;
// A score that says mate, won or lost, a table's bound included.
constexpr bool ismate(int score) noexcept {
  return score >= MATESCORE - 1 || score <= -(MATESCORE - 1);
}
// The score found for side to move when it has no legal move.
constexpr int nomovescore(bool checked) noexcept { return checked ? -MATESCORE : 0; }

// line = child followed by m. A line that is full loses its deepest move, so
// what is kept is always the part nearest the node.
inline void extendline(PvLine& line, const PvLine& child, const Move& m) {
  int n = child.count;
  if (n >= PVSLOTS - 1) {
    std::memcpy(&line.moves[1], &child.moves[2], sizeof(Move) * static_cast<std::size_t>(n - 1));
    n -= 1;
  } else if (n > 0) {
    std::memcpy(&line.moves[1], &child.moves[1], sizeof(Move) * static_cast<std::size_t>(n));
  }
  line.count = n + 1;
  line.moves[n + 1] = m;
}

// parent: the move that led here, when the caller is the move loop of a
// search (it spares the full check test); the root's children get none.
int search(int lastmover, int depth, int alpha, int beta, PvLine& line,
           const Move* parent = nullptr);
void gencaptures(int side, MoveList& list);
void gencaptures(int side, MoveList& list, const LegalContext& ctx);

// ---- root ----------------------------------------------------------------------------

extern int resigncounter;    // searches in a row that ended at -800 or below
// The start of a root search of running for side: the progress and the move's
// clock from now, the root moves the request's filter keeps (all when it keeps
// none), no stop yet.
void rootstart(int side, MoveList& list);
// The resignation rule after a root search whose best score was best, when the
// running request may resign: true when it resigned (the game is over).
bool resignafter(int best);

// Chooses the move of side with the game's settings (maxdepth, the fixed limit,
// etms, disppv, do_resign, stoptest), as the documented root search does;
// returns true when bmove was set. Front ends ask through think() below.
bool firstlevel(int side);
// The best line of the last search that chose a move, slots count down to 1
// in the order of play.
extern PvLine lastline;
int intcompare(const Move& a, const Move& b);

// The clock the program reads; tests may point it elsewhere.
extern std::time_t (*clocksource)(std::time_t*);
inline std::time_t readclock() { return clocksource(nullptr); }

// ---- ending a search from outside ---------------------------------------------------

// Milliseconds of a steady clock (std::chrono::steady_clock by default); tests
// may point it elsewhere.
extern std::int64_t (*msclocksource)();
inline std::int64_t readms() { return msclocksource(); }

// While set, asked once every STOPINTERVAL nodes inside the tree; true ends
// the running search at once. Unset (the default), the search never asks and
// runs exactly as it always has. think() sets it for a request that has a
// stop hook, a deadline or a node limit, and unsets it after; firstlevel
// leaves it as it finds it.
extern bool (*stoptest)();
inline constexpr int STOPINTERVAL = 4096;
// Nodes until the next question; the root starts every search at
// STOPINTERVAL, so the same search stops at the same node.
extern int stopcountdown;
// The steady clock when this move's own time began: the search's start, or
// the moment a ponder search became the move's own. Once this move has had
// its limit (the request's movetime) the quiescence search stands pat above alpha; the
// test is made at the root after every root move and with every stoptest
// question, never from the time of another turn.
extern std::int64_t movestartms;
extern bool movetimeup;
// The test at steady-clock time now.
void checkmovetime(std::int64_t now);
// The running search was ended by stoptest. Whatever the tree had not
// finished is dropped: no table store, no history, no score at the root.
extern bool searchstopped;

// The deepest ply the last search reached (board ply, not depth).
extern int maxply;

// What the root search knows after each iteration, complete or cut short.
struct IterationReport {
  int depth;           // the iteration's depth
  int score;           // its best score, for the side to move
  int searched;        // root moves searched to the end in it
  bool complete;       // every root move was searched
  const PvLine* line;  // best line so far, slots length down to 1 in order of play
  int length;
  // The root moves sorted by score, best first. Moves searched in this
  // iteration carry its scores (below the best, only bounds from the
  // window: a move that failed low scores at most alpha); the others keep
  // those of an earlier iteration.
  const MoveList* moves;
  int low, high;       // the window it was searched in
  // With rootlines above 1 and the iteration complete: the lines of the
  // first nlines entries of moves, each that move followed by its reply line.
  const PvLine* lines;
  int nlines;
};
// Root moves whose scores can be kept exact, best first (MultiPV).
inline constexpr int MAXROOTLINES = 64;

// ---- a search request ------------------------------------------------------------------

// The deepest iteration of the root.
inline constexpr int MAXDEPTH = 31;
// The limit of a move that has none, in seconds (maxtime) and in ms:
// past a year, so no search reaches it.
inline constexpr int DEFAULTMAXTIME = 33554432;
inline constexpr std::int64_t NOLIMITMS = std::int64_t{DEFAULTMAXTIME} * 1000;

// What a caller asks of one search. think() runs it; the caller builds one
// and changes no global for it.
struct SearchRequest {
  int side = WHITE;                  // side to move at the root
  int depth = MAXDEPTH;              // deepest iteration, at most MAXDEPTH
  int mate = 0;                      // a mate in at most this many moves is wanted: no deeper
                                     // than 2 mate - 1 plies; 0 for any
  // The documented time rule: past movetime ms no further root move is
  // searched (from depth 3, while the score holds) and no iteration starts.
  std::int64_t movetime = NOLIMITMS;
  // Once this move's own time (from movestartms) reaches movetime, quiescence
  // resolves no captures above alpha.
  std::int64_t deadline = 0;         // steady-clock ms at which it stops inside the tree, 0 for none
  std::int64_t nodes = 0;            // nodes at which it stops inside the tree, 0 for none
  // Root moves whose scores are kept exact, best first (MultiPV), 1 to
  // MAXROOTLINES; 1 is the documented search. Above 1 the root searches with
  // an open window and raises its alpha only to the lines-th best score.
  int lines = 1;
  bool resign = false;               // the root may resign (the documented rule)
  bool print = false;                // the search line of each iteration (without report) and Exit move
  bool (*filter)(const Move&) = nullptr;  // root moves searched: those it accepts (all when none)
  bool (*stop)() = nullptr;          // asked every STOPINTERVAL nodes; true stops the search
  // After each iteration, in place of the search line; false ends the
  // iterations there.
  bool (*report)(const IterationReport&) = nullptr;
  // Before each root move is searched (number counts from 1).
  void (*rootmove)(const Move& m, int number, int depth) = nullptr;
  // Asked before the iterations, under the request's stop test: true when it
  // chose the move itself and set bmove (go mate's probe); the root search
  // then does not run.
  bool (*first)() = nullptr;
  // The full-strength search (src/search/fullsearch.cpp) in place of the
  // documented one; the hooks and limits above mean the same to both.
  bool full = false;
};

struct SearchResult {
  bool chosen;  // a move was chosen (none without a legal move, on resigning, or in a game over)
  Move move;    // the move, also in bmove
  std::int64_t nodes, transhits, transadds;  // the search's counts
};

// Runs the search the request asks for: counts from zero, the stop test and
// the limits set up and taken down again.
SearchResult think(const SearchRequest& request);
// The request of the running search (of the last one after it). A hook may
// change it while the search runs: a ponder hit makes the search the move's
// own, a clock line sets its limit.
extern SearchRequest running;

// Where the running root search stands, for progress reports: the depth of
// its iteration, the root moves searched to the end in it, the root moves in
// all, and the steady clock when the search began.
struct RootProgress {
  int depth;
  int searched;
  int total;
  std::int64_t startms;
};
extern RootProgress rootprogress;

// ---- mate distance -----------------------------------------------------------------

// The scores above carry no distance; this probe finds it. A proof-number
// search of forced mates within a number of moves, on the one board, that
// leaves the board, the game history and everything the search above reads
// as they were; its table of proofs and refutations lasts from probe to probe.
inline constexpr int MATEMAXMOVES = 12;          // longest mate looked for
inline constexpr std::int64_t MATENODES = 2000000;  // node budget of one probe
// A probe that ran out of nodes is run again on twice as many (its table
// keeps the work of the rounds before), up to this many in a round.
inline constexpr std::int64_t MATEMOST = 16 * MATENODES;
extern std::int64_t matenodes;  // moves the last probe made
extern int matefloor;           // lengths the last probe refuted for the sides it looked at
extern bool mateunfinished;     // the last probe left a length open: more nodes may prove more

// Mate distance of the position for side to move within maxmoves moves and
// nodelimit nodes: N > 0 when side mates in N, -N when side is mated in N, 0
// when neither was established (a position without a move gives 0). exact
// tells whether N is the distance with best play for both. expect > 0 looks
// only for side's mates, < 0 only for the other side's, 0 for both. When the
// nodes run out N is a bound on the safe side, from a proof: a mate at most
// N moves long, or every defence mated within N moves. line gets the line of
// the result (slot count first, as search lines go) ending in the mate, as
// long as N says; a result whose line cannot be played out to the mate is
// none. The game's history counts: no line passes a position the game holds
// twice since its last irreversible move (the rows of flaglist up to the
// root), nor the end of the fifty moves, for either side. prefer:
// the root move tried first and kept where it is as good as any; allow: the
// root moves that count (all when it accepts none). At most nodelimit nodes
// go to the distance and half as many again (at most MATENODES / 8) to its line.
// quick > 0: it ends as soon as it has proved a distance shorter than quick
// (the caller shows it at once, and a later probe, on the table this one
// leaves, shortens it or proves it exact).
int matedistance(int side, int maxmoves, std::int64_t nodelimit, PvLine& line, bool& exact,
                 int expect = 0, const Move* prefer = nullptr,
                 bool (*allow)(const Move&) = nullptr, int quick = 0);
// Before the first probe: has the system give the probe's table its memory
// now, so that the first probes (the quickest mates) do not wait for it.
void matewarm();
