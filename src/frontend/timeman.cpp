// Time management for the UCI clock: how long one move may take, from the
// clock a GUI sends or from a fixed time a move.
#include "frontend/frontend.h"

int moveoverhead = 30;

// Time for one move from the clock, in milliseconds, with T the time left less
// the move overhead, i the increment and n the moves to the next time control
// (30 when not given):
//   reserve = min(T / 4, 50 + T / 100)   kept back for the GUI and the pipes
//   usable  = T - reserve
//   target  = min(usable, usable / n + 3 i / 4)
//   hard    = min(usable, 4 target, max(target, usable / 4))
// The search stops inside the tree at the hard limit and starts no iteration
// that is not expected to end by 2 target.
MoveTime clocktime(std::int64_t left, std::int64_t inc, int movestogo) {
  std::int64_t t = left - moveoverhead;
  if (t < 0) t = 0;
  if (inc < 0) inc = 0;
  const std::int64_t n = movestogo > 0 ? movestogo : 30;
  std::int64_t reserve = 50 + t / 100;
  if (reserve > t / 4) reserve = t / 4;
  const std::int64_t usable = t - reserve;
  std::int64_t target = usable / n + inc * 3 / 4;
  if (target > usable) target = usable;
  std::int64_t hard = target > usable / 4 ? target : usable / 4;
  if (hard > 4 * target) hard = 4 * target;
  if (hard > usable) hard = usable;
  return {target > 1 ? target : 1, hard > 1 ? hard : 1};
}

// Exactly this long, less a little for the answer to travel: a twentieth, at
// most 25 ms, or the move overhead when that is more.
MoveTime fixedtime(std::int64_t movetime) {
  std::int64_t margin = movetime / 20;
  if (margin > 25) margin = 25;
  if (margin < moveoverhead) margin = moveoverhead;
  const std::int64_t t = movetime - margin > 1 ? movetime - margin : 1;
  return {t, t};
}
