// The strength limit (UCI_LimitStrength, UCI_Elo).
#pragma once

#include <cstdint>

#include "board/board.h"


// UCI_LimitStrength and UCI_Elo: below the top of the search in force
// (ELOMAX for the documented search, ELOFULLMAX for the full one) the UCI
// searches play weaker (the model is described in strength.cpp); otherwise
// nothing changes. The option runs up to ELOFULLMAX.
inline constexpr int ELOMIN = 800, ELOMAX = 1740, ELOFULLMAX = 2000;
extern int ucilimitstrength;  // UCI_LimitStrength: 0 or 1
extern int ucielo;            // UCI_Elo: ELOMIN to ELOFULLMAX
struct IterationReport;

// The nodes a search gets at elo, and the widest random push to a root score.
std::int64_t strengthbudget(int elo);
int strengthpush(int elo);
// Before a search: the node limit it runs under (limit, 0 for none, or the
// budget of the set strength if that is smaller).
std::int64_t strengthnodes(std::int64_t limit);
// The running search has used its budget: it ends even while it ponders or
// runs under infinite (the answer still waits for ponderhit or stop).
bool strengthspent();
// After each iteration: keeps the root moves' scores.
void strengthnote(const IterationReport& r);
// After the search of side: may replace the move found by a weaker one.
void strengthpick(int side, Move& best);

