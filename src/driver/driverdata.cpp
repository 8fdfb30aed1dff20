// The game's switches and counters, and the history of played positions.
#include "driver/driver.h"
#include "frontend/timeman.h"

// Holds the start-up state shared by the game loop, interpreter and search: White to move,
// computer as Black, depth 4.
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
std::int64_t etms = 0;
std::int64_t nps = 0;
Move bmove{};
bool firstline = true;


XboardClock xboardclock{NOLIMITMS, -1, 0, 0, 0, 0, 0};

void setmovelimit(int seconds) { setmovelimitms(std::int64_t{seconds} * 1000); }

// A limit of 2500 ms gives maxtime 2, while fixedms keeps 2500; leftcs -1 drops the clock.
void setmovelimitms(std::int64_t ms) {
  maxtime = static_cast<int>(ms / 1000);
  xboardclock.fixedms = ms;
  xboardclock.leftcs = -1;
}
