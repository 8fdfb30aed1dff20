// The game's switches and counters, and the history of played positions.
#include "driver/driver.h"
#include "frontend/frontend.h"

int player = WHITE;
int compplayer = BLACK;
int selfplay = 0;
int nocomp = 0;
int playing = 1;
int xboard = 0;
int disppv = 1;
int post = 1;
int ponder = 0;
int dispboard = 1;
int maxdepth = 4;
int maxtime = DEFAULTMAXTIME;
int timeleft = 0;
int draw_claim = 1;
int do_resign = 1;
int end_game = 0;
std::time_t lst = 0;
int et = 0;
std::int64_t maxtimems = std::int64_t{DEFAULTMAXTIME} * 1000;
std::int64_t etms = 0;
int clockleftcs = -1;
int clockmps = 0;
std::int64_t clockincms = 0;
int clockstartply = 0;
std::int64_t nps = 0;
Move bmove{};
bool firstline = true;

std::int64_t clockceiling = 0;
std::int64_t stceiling = 0;

namespace {
constexpr std::int64_t CEILINGFLOOR = 20;  // ms: always time for a move of some kind
}  // namespace

void setclockceiling(int centiseconds) {
  // A third of what is left, less a margin for the pipes and the front end.
  const std::int64_t left = static_cast<std::int64_t>(centiseconds) * 10;
  std::int64_t margin = left / 20 + 20;
  if (margin > 1000) margin = 1000;
  const std::int64_t c = (left - margin) / 3;
  // The floor gives a move of some kind time; with less than 80 ms left a
  // quarter of it, or the move arrives after the flag.
  std::int64_t floor = left / 4 < CEILINGFLOOR ? left / 4 : CEILINGFLOOR;
  if (floor < 1) floor = 1;
  clockceiling = c > floor ? c : floor;
}

void setstceiling(int seconds) {
  // Front ends flag a move that takes longer than the fixed time.
  const std::int64_t limit = static_cast<std::int64_t>(seconds) * 1000;
  std::int64_t margin = limit / 20;
  if (margin < 100) margin = 100;
  if (margin > 2000) margin = 2000;
  const std::int64_t c = limit - margin;
  stceiling = c > CEILINGFLOOR ? c : CEILINGFLOOR;
}

std::int64_t moveceiling() {
  if (clockceiling > 0 && stceiling > 0) return clockceiling < stceiling ? clockceiling : stceiling;
  return clockceiling > 0 ? clockceiling : stceiling;
}

void setmovelimit(int seconds) {
  maxtime = seconds;
  maxtimems = std::int64_t{seconds} * 1000;
  clockleftcs = -1;
}

std::int64_t clocklimit(std::int64_t leftcs, std::int64_t incms, int movesleft) {
  // Forty moves: exactly 14/55 of the centiseconds, as milliseconds.
  const std::int64_t n = movesleft > 0 ? movesleft : 40;
  return leftcs * 14 * 40 / (55 * n) + incms * 3 / 4;
}

std::int64_t turnlimit(int ply) {
  if (clockleftcs < 0) return maxtimems;
  int left = 40;
  if (clockmps > 0) {
    const int made = ply > clockstartply ? (ply - clockstartply) / 2 : 0;
    left = clockmps - made % clockmps;
  }
  return clocklimit(clockleftcs, clockincms, left);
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

void skipblanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

}  // namespace

bool readlevel(const char* args, int& mps, std::int64_t& basems, std::int64_t& incms) {
  const char* p = args;
  int moves = 0;
  if (!scanint(p, moves)) return false;
  skipblanks(p);
  std::int64_t base = 0, seconds = 0, inc = 0;
  if (!scandecimal(p, 60000, base)) return false;
  // Past the minutes, what cannot be read counts as nothing, as it always did.
  if (*p == ':') {
    ++p;
    scandecimal(p, 1000, seconds);
  }
  skipblanks(p);
  scandecimal(p, 1000, inc);
  mps = moves < 0 ? 0 : moves;
  basems = base + seconds;
  incms = inc;
  return true;
}

std::int64_t turnceiling(std::int64_t limit) {
  const std::int64_t c = moveceiling();
  if (clockleftcs < 0) return c;
  // Under a clock a move stops at four times its limit as well: a falling
  // score keeps an iteration going, and a few such moves drain the clock.
  const std::int64_t hard = limit * 4 > 1 ? limit * 4 : 1;
  return c > 0 && c < hard ? c : hard;
}

Move oldmoves[HISTORYROWS];
Header flaglist[HISTORYROWS];
Position positionlist[HISTORYROWS];

int repcount() {
  // Same side to move means every other row, back to the last irreversible move.
  const int key = board.h.transindex;
  int count = 0;
  for (int k = board.h.ply; k >= board.h.fiftybase; k -= 2)
    if (flaglist[k].transindex == key) ++count;
  return count;
}

Position currentposition(int side) {
  Position p{};
  for (int s = 0; s < 64; ++s) {
    const Square& q = board.sq[(s >> 3) * 16 + (s & 7)];
    p.squares[s] = static_cast<unsigned char>(q.type + (q.colour == BLACK ? 6 : 0));
  }
  p.side = static_cast<unsigned char>(side);
  const Header& h = board.h;
  p.rights = static_cast<unsigned char>((h.castlek[WHITE] ? 1 : 0) | (h.castleq[WHITE] ? 2 : 0) |
                                        (h.castlek[BLACK] ? 4 : 0) | (h.castleq[BLACK] ? 8 : 0));
  // The engine keeps the square after every double step; the right exists
  // only with a pawn of the side to move beside it.
  p.epsquare = -1;
  const int ep = h.epsquare;
  if (ep >= 0 && onboard(ep))
    for (int q : {ep - 1, ep + 1})
      if (onboard(q) && rank(q) == rank(ep) && board.sq[q].type == PAWN &&
          board.sq[q].colour == side)
        p.epsquare = static_cast<signed char>(ep);
  return p;
}

int repetitions(int side) {
  const Header& h = board.h;
  if (h.ply < h.fiftybase) return 0;
  const Position now = currentposition(side);
  int count = 1;
  for (int k = h.ply - 2; k >= h.fiftybase && k >= 0; k -= 2)
    if (positionlist[k] == now) ++count;
  return count;
}
