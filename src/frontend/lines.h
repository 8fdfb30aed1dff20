// The lines a front end shows of a search: their legal part, the best line
// kept from one report to the next, and a mate score's distance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "search/search.h"


// A score in centipawns, a pawn being 100.
inline int centipawns(int score) { return score * 100 / 125; }

// side's legal move that m names, as generated (its capture is what stands
// there); false when m names none.
bool legalnamed(int side, const Move& m, Move& out);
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

// Before a search: no line, no distance known, no line shown.
void resetlines();

// The move a search ends on is the first move of the last line the front
// end printed at the top rank: each such line is noted as it is printed
// (pv slots length down to 1, mate its distance, 0 for a score in
// centipawns). shownmove gives that move as generated for side, false when
// no line was printed or its first move is not legal.
void noteshown(int side, const PvLine& pv, int length, int mate);
bool shownmove(int side, Move& m);
// The order to show n MultiPV lines in, best first by what each shows: its
// mate distance (mate[i], 0 for none) or else its centipawns (cp[i]); a
// mate proved comes before a line whose mate score the probe did not make
// one. Equal lines keep the search's order.
void showorder(const int* mate, const int* cp, int n, int* order);
// The mate distance of the line noted last, 0 for none (or no line).
int shownlinemate();
// The first move of the line noted last, from -1 for none.
const Move& shownfirst();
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
// For the best line's score (a mate, or one that may hide a mate): the
// probe run again on nodelimit nodes, unless the answer held is exact or the
// last probe left nothing open (it takes up the work of the ones before,
// whose table it keeps), and the distance to show as matemoves gives it; the
// answer held stays where the new one is no better.
int matemore(int side, int score, std::int64_t nodelimit, bool (*allow)(const Move&));
// Whether more nodes may show more for the best line's mate: no exact
// distance is held, and the last probe ran out of nodes.
bool matemayimprove();
// The best line's probe holds the exact distance.
bool mateexact();

