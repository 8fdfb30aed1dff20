// Time management: how long one move may take, from the clock a front end
// sends or from a fixed time a move. First the xboard clock (time, level, st
// and its ceilings), then the UCI clock (go's wtime, btime, movetime).
#include <cctype>

#include "frontend/reply.h"
#include "frontend/timeman.h"

namespace {
constexpr std::int64_t CEILINGFLOOR = 20;  // ms: always time for a move of some kind
// ms of the clock a move never spends, however little is left: the clock pays
// every move's transit (2 to 3 ms through polyglot), and a game of 300 plies
// at 0:20 lost on time with a floor of 200 ms.
constexpr std::int64_t RESERVEFLOOR = 1000;
constexpr std::int64_t XBOARDFLOOR = 1000;
}  // namespace

std::int64_t clockceilingms(int centiseconds) {
  // A third of what is left, less a margin for the pipes and the front end.
  const std::int64_t left = static_cast<std::int64_t>(centiseconds) * 10;
  std::int64_t margin = left / 20 + 20;
  if (margin > 1000) margin = 1000;
  const std::int64_t c = (left - margin) / 3;
  // The floor gives a move of some kind time; with less than 80 ms left a
  // quarter of it, or the move arrives after the flag.
  std::int64_t floor = left / 4 < CEILINGFLOOR ? left / 4 : CEILINGFLOOR;
  if (floor < 1) floor = 1;
  return c > floor ? c : floor;
}

std::int64_t stceilingms(std::int64_t limit) {
  // Front ends flag a move that takes longer than the fixed time.
  std::int64_t margin = limit / 20;
  if (margin < 100) margin = 100;
  if (margin > 2000) margin = 2000;
  const std::int64_t c = limit - margin;
  return c > CEILINGFLOOR ? c : CEILINGFLOOR;
}

std::int64_t xboardceiling(const XboardClock& c) {
  if (c.clockceiling > 0 && c.stceiling > 0)
    return c.clockceiling < c.stceiling ? c.clockceiling : c.stceiling;
  return c.clockceiling > 0 ? c.clockceiling : c.stceiling;
}

std::int64_t clocklimit(std::int64_t leftcs, std::int64_t incms, int movesleft) {
  // Forty moves: exactly 14/55 of the centiseconds, as milliseconds.
  const std::int64_t n = movesleft > 0 ? movesleft : 40;
  return leftcs * 14 * 40 / (55 * n) + incms * 3 / 4;
}

namespace {

// The moves up to the next control (level's moves per session), 0 when the
// clock is for all the game.
int movestocontrol(const XboardClock& c, int ply) {
  if (c.mps <= 0) return 0;
  const int made = ply > c.startply ? (ply - c.startply) / 2 : 0;
  return c.mps - made % c.mps;
}

}  // namespace

MoveTime xboardtime(const XboardClock& c, int ply) {
  std::int64_t limit = c.fixedms;
  if (c.leftcs >= 0) {
    limit = clocklimit(c.leftcs, c.incms, movestocontrol(c, ply));
    // The last second is the pipes': below it the move comes at once (a
    // limit of 0 and a bound of 1 ms), or a long game at 0:20 runs out.
    if (std::int64_t{c.leftcs} * 10 < XBOARDFLOOR) limit = 0;
  }
  std::int64_t hard = xboardceiling(c);
  if (c.leftcs >= 0) {
    // Under a clock a move stops at four times its limit as well: a falling
    // score keeps an iteration going, and a few such moves drain the clock.
    const std::int64_t most = limit * 4 > 1 ? limit * 4 : 1;
    if (hard <= 0 || hard >= most) hard = most;
  }
  return {limit, hard};
}

MoveTime xboardclocktime(const XboardClock& c, int ply, std::int64_t overhead) {
  MoveTime t = clocktime(std::int64_t{c.leftcs} * 10, c.incms, movestocontrol(c, ply), overhead);
  // st's ceiling as well: the smaller limit holds.
  if (c.stceiling > 0 && c.stceiling < t.hard) t.hard = c.stceiling;
  if (t.target > t.hard) t.target = t.hard;
  return t;
}

namespace {

// digits[.digits] as milliseconds of unit ms each; false without digits.
bool scandecimal(const char*& p, std::int64_t unit, std::int64_t& ms) {
  if (*p < '0' || *p > '9') return false;
  std::int64_t whole = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (whole < 100000000) whole = whole * 10 + (*p - '0');
  std::int64_t part = 0, scale = 1;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p)
      if (scale < 1000000) {
        part = part * 10 + (*p - '0');
        scale *= 10;
      }
  }
  ms = whole * unit + part * unit / scale;
  return true;
}

}  // namespace

bool readseconds(const char* args, int& seconds, std::int64_t& ms) {
  const char* p = args;
  int whole = 0;
  if (!scanint(p, whole)) return false;
  // The whole seconds as %d reads them, then the fraction, if any, to the millisecond.
  std::int64_t total = std::int64_t{whole} * 1000;
  if (*p == '.') {
    std::int64_t part = 0, scale = 1;
    for (++p; *p >= '0' && *p <= '9'; ++p)
      if (scale < 1000) {
        part = part * 10 + (*p - '0');
        scale *= 10;
      }
    const bool negative = *skipblanks(args) == '-';
    total += (negative ? -1 : 1) * part * 1000 / scale;
  }
  // The number is the whole word: 1e9 or 10abc are no seconds.
  if (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) == 0) return false;
  seconds = whole;
  ms = total;
  return true;
}

bool readlevel(const char* args, int& mps, std::int64_t& basems, std::int64_t& incms) {
  const char* p = args;
  int moves = 0;
  if (!scanint(p, moves)) return false;
  p = skipblanks(p);
  std::int64_t base = 0, seconds = 0, inc = 0;
  if (!scandecimal(p, 60000, base)) return false;
  // Past the minutes, what cannot be read counts as nothing, as it always did.
  if (*p == ':') {
    ++p;
    scandecimal(p, 1000, seconds);
  }
  p = skipblanks(p);
  scandecimal(p, 1000, inc);
  mps = moves < 0 ? 0 : moves;
  basems = base + seconds;
  incms = inc;
  return true;
}

// Time for one move from the clock, in milliseconds, with T the time left less
// the move overhead, i the increment and n the moves to the next time control
// (30 when not given):
//   reserve = max(min(T / 4, 50 + T / 100), min(T, 1000))   kept back for the GUI
//             and the pipes: in sudden death the last second is never spent,
//             and below it the move comes at once
//   usable  = T - reserve
//   target  = min(usable, usable / n + 3 i / 4)
//   hard    = min(usable, 4 target, max(target, usable / 4))
// The search stops inside the tree at the hard limit and starts no iteration
// that is not expected to end by 2 target.
MoveTime clocktime(std::int64_t left, std::int64_t inc, int movestogo, std::int64_t overhead) {
  std::int64_t t = left - overhead;
  if (t < 0) t = 0;
  if (inc < 0) inc = 0;
  const std::int64_t n = movestogo > 0 ? movestogo : 30;
  std::int64_t reserve = 50 + t / 100;
  if (reserve > t / 4) reserve = t / 4;
  if (reserve < RESERVEFLOOR) reserve = t < RESERVEFLOOR ? t : RESERVEFLOOR;
  const std::int64_t usable = t - reserve;
  std::int64_t target = usable / n + inc * 3 / 4;
  if (target > usable) target = usable;
  std::int64_t hard = target > usable / 4 ? target : usable / 4;
  if (hard > 4 * target) hard = 4 * target;
  if (hard > usable) hard = usable;
  return {target > 1 ? target : 1, hard > 1 ? hard : 1};
}

MoveTime fulltime(const MoveTime& t, std::int64_t left, std::int64_t inc, std::int64_t overhead) {
  std::int64_t usable = left - overhead;
  if (usable < 0) usable = 0;
  usable -= usable / 4 < RESERVEFLOOR ? usable / 4 : RESERVEFLOOR;
  std::int64_t tenth = usable / 10;
  if (tenth < 1) tenth = 1;
  std::int64_t target = tenth / 2 + (inc > 0 ? inc * 3 / 4 : 0);
  if (target > t.target) target = t.target;
  if (target > tenth) target = tenth;
  const std::int64_t hard = t.hard < tenth ? t.hard : tenth;
  return {target > 1 ? target : 1, hard > 1 ? hard : 1};
}

// Exactly this long, less a little for the answer to travel: a twentieth, at
// most 25 ms, or the move overhead when that is more.
MoveTime fixedtime(std::int64_t movetime, std::int64_t overhead) {
  std::int64_t margin = movetime / 20;
  if (margin > 25) margin = 25;
  if (margin < overhead) margin = overhead;
  const std::int64_t t = movetime - margin > 1 ? movetime - margin : 1;
  return {t, t};
}

bool anotheriteration(int searched, std::int64_t elapsed, std::int64_t span, std::int64_t before,
                      const MoveTime& t) {
  if (searched == 1) return false;  // the only move: no time to spend on it
  // The next iteration is expected to take this one's length times the growth
  // seen from the one before (between 2 and 6 times). Start it only if it can
  // end by twice the target and before the hard limit.
  std::int64_t growth = before > 0 ? (span + before - 1) / before : 4;
  if (growth < 2) growth = 2;
  if (growth > 6) growth = 6;
  const std::int64_t end = elapsed + span * growth;
  return elapsed < t.target && end <= 2 * t.target && end <= t.hard;
}
