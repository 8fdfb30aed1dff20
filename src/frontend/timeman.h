// Time management: how long one move may take, for both protocols' clocks,
// and whether a search starts another iteration. Pure functions: the front
// ends parse their commands and keep what they said; these compute.
#pragma once

#include <cstdint>

// The limits of one move: what a search request's movetime (or the UCI
// iteration rule's target) and deadline are made from.
struct MoveTime {
  std::int64_t target;     // soft limit in ms: no iteration starts that would end past 2 target
  std::int64_t hard;       // hard limit in ms: the search stops inside the tree
};

// ---- the xboard clock -------------------------------------------------------------------

// What the xboard commands set (time, level, st, sd, -t): the move's fixed
// limit, or the front end's clock, and the hard ceilings.
struct XboardClock {
  std::int64_t fixedms;       // the limit of every move while leftcs < 0 (st, -t, sd's none)
  int leftcs;                 // what "time" said is left, centiseconds; -1 for the fixed limit
  int mps;                    // moves per control, 0 for all the game (level)
  std::int64_t incms;         // increment a move (level)
  int startply;               // ply at which the clock's move count starts
  // Hard ceilings on one computer move in ms, 0 for none: one from the
  // engine's own clock as the front end last sent it (time), one from a fixed
  // time a move (st). They only catch searches the documented limits let run
  // away; a search that keeps within them is untouched.
  std::int64_t clockceiling;
  std::int64_t stceiling;
};
// A fortieth of the time left as the 14/55 fraction has it (with moves per
// control: spread over the movesleft up to the control instead), plus three
// quarters of the increment, in milliseconds.
std::int64_t clocklimit(std::int64_t leftcs, std::int64_t incms, int movesleft);
// The ceiling of "time" with that many centiseconds, and of st's limit in ms.
std::int64_t clockceilingms(int centiseconds);
std::int64_t stceilingms(std::int64_t limitms);
// The ceiling of the coming computer move: the smaller of those set, 0 for none.
std::int64_t xboardceiling(const XboardClock& c);
// The computer's move at ply: its limit (target: fixed, or from the clock)
// and its hard bound (the ceiling, and under the clock at most four times
// the limit; 0 for none).
MoveTime xboardtime(const XboardClock& c, int ply);
// The same move in xboard mode, where the clock (leftcs >= 0) is budgeted as
// the UCI mode's: clocktime of what is left, with the moves to the control
// when level has them, and the increment; st's ceiling bounds both limits.
MoveTime xboardclocktime(const XboardClock& c, int ply, std::int64_t overhead);
// "MPS BASE INC" as level gives them: BASE in minutes or minutes:seconds,
// INC in seconds, fractions allowed (INC may be left out). False when
// unreadable; the values are then untouched.
bool readlevel(const char* args, int& mps, std::int64_t& basems, std::int64_t& incms);
// st's seconds as %d reads them, and with their fraction (st 0.5) as
// milliseconds; false when unreadable (also when more of the word follows
// the number, as in 1e9), the values then untouched.
bool readseconds(const char* args, int& seconds, std::int64_t& ms);

// ---- the UCI clock ----------------------------------------------------------------------

// From the clock: the time left and the increment in ms, the moves to the
// next time control (0 when not given); overhead: the ms lost in transit,
// taken off the clock (Move Overhead).
MoveTime clocktime(std::int64_t left, std::int64_t inc, int movestogo, std::int64_t overhead);
// The full search's share of a clock budget t with left ms on the clock and
// inc ms a move: at most a tenth of what is usable, with a target of half
// of that plus three quarters of the increment (and no more than t's), so
// that the iterations it starts end by the tenth. While the score is
// falling a move may take t itself.
MoveTime fulltime(const MoveTime& t, std::int64_t left, std::int64_t inc, std::int64_t overhead);
// The score of an iteration against the one before, in the search's points
// (a pawn 125): falling far enough that the move may take longer.
constexpr bool scorefalling(int before, int now) noexcept { return now <= before - 25; }
// From a fixed time for the move (go movetime).
MoveTime fixedtime(std::int64_t movetime, std::int64_t overhead);
// Under the clock, after an iteration that searched searched root moves and
// ended elapsed ms after the limits began, span ms after the one before
// (which took before ms, 0 for none): whether to start another.
bool anotheriteration(int searched, std::int64_t elapsed, std::int64_t span, std::int64_t before,
                      const MoveTime& t);
