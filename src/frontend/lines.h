// The lines a front end shows of a search: their legal part, the best line
// kept from one report to the next, and a mate score's distance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "search/search.h"


// A score in centipawns, a pawn being 100.
inline int centipawns(int score) { return score * 100 / 125; }

// How many moves of the line (slots length down to 1) are legal in sequence
// for side from the position on the board.
int legalprefix(int side, const PvLine& pv, int length);
// The legal part of the line as words, each after a blank: " e2e4 e7e5".
void linewords(int side, const PvLine& pv, int length, char* out, std::size_t size);

// The best line of the running search as last reported (or the probe's mate
// line that replaced it), and its length: the line shown, and the ponder move.
extern PvLine bestline;
extern int bestlength;
// After an iteration: keeps its best line when it has one.
void keepline(const IterationReport& r);

// Before a search: no line, no distance known.
void resetlines();
// The probe's nodes under a time limit left ms away: want, or fewer when the
// limit is near (at a rate a probe keeps to on slow machines); 1 once it passed.
inline std::int64_t timedbudget(std::int64_t want, std::int64_t left) {
  constexpr std::int64_t perms = 1000;
  if (left <= 0) return 1;
  return left * perms < want ? left * perms : want;
}
// The distance to show for a mate score of side's search: N for a mate in N,
// -N for mated in N, 0 where none is established (the score then shows as
// centipawns). The probe's line, where it gives one that is legal, replaces
// the line shown: shown, a MultiPV line (its first move's mate), or without it
// bestline; a distance comes only with its line played out to the mate.
// budget: the nodes a probe may spend of the want it is asked for, asked only
// when one runs; allow: the root moves that count (all when null).
int matemoves(int side, int score, PvLine* shown, std::int64_t (*budget)(std::int64_t want),
              bool (*allow)(const Move&));
