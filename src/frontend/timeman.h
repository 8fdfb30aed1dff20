// Time management: how long one move may take.
#pragma once

#include <cstdint>

// ---- the xboard clock -------------------------------------------------------------------

// The front end's clock: what "time" said is left (centiseconds, -1 when
// the limit is fixed), and the time control "level" set.
extern int clockleftcs;
extern int clockmps;            // moves per control, 0 for all the game
extern std::int64_t clockincms; // increment a move
extern int clockstartply;       // ply at which the clock's move count starts
// A fortieth of the time left as the 14/55 fraction has it (with moves per
// control: spread over the movesleft up to the control instead), plus three
// quarters of the increment, in milliseconds.
std::int64_t clocklimit(std::int64_t leftcs, std::int64_t incms, int movesleft);
// The limit of a computer move at ply: fixed, or from the clock.
std::int64_t turnlimit(int ply);
// "MPS BASE INC" as level gives them: BASE in minutes or minutes:seconds,
// INC in seconds, fractions allowed (INC may be left out). False when
// unreadable; the values are then untouched.
bool readlevel(const char* args, int& mps, std::int64_t& basems, std::int64_t& incms);
// st's seconds as %d reads them, and with their fraction (st 0.5) as
// milliseconds; false when unreadable, the values then untouched.
bool readseconds(const char* args, int& seconds, std::int64_t& ms);

// Hard ceilings on one computer move, in milliseconds of the steady clock, 0
// for none: one from the engine's own clock as the front end last sent it
// ("time"), one from a fixed time a move ("st"). They only catch searches the
// documented limits let run away; a search that keeps within them is untouched.
extern std::int64_t clockceiling;
extern std::int64_t stceiling;
void setclockceiling(int centiseconds);
void setstceiling(std::int64_t limitms);
// The ceiling of the coming computer move: the smaller of those set, 0 for none.
std::int64_t moveceiling();
// The hard bound of a computer move whose limit is limit ms: the ceiling, and
// under the front end's clock at most four times the limit; 0 for none.
std::int64_t turnceiling(std::int64_t limit);

// ---- the UCI clock ----------------------------------------------------------------------


extern int moveoverhead;   // Move Overhead: ms lost in transit, taken off the clock
struct MoveTime {
  std::int64_t target;     // soft limit in ms: no iteration starts that would end past 2 target
  std::int64_t hard;       // hard limit in ms: the search stops inside the tree
};
// From the clock: the time left and the increment in ms, the moves to the
// next time control (0 when not given).
MoveTime clocktime(std::int64_t left, std::int64_t inc, int movestogo);
// From a fixed time for the move (go movetime).
MoveTime fixedtime(std::int64_t movetime);
