// The game's switches and counters, and the history of played positions.
#include "driver/driver.h"

int player = WHITE;
int compplayer = BLACK;
int selfplay = 0;
int nocomp = 0;
int playing = 1;
int xboard = 0;
int disppv = 1;
int dispboard = 1;
int maxdepth = 4;
int maxtime = DEFAULTMAXTIME;
int timeleft = 0;
int draw_claim = 1;
int do_resign = 1;
int end_game = 0;
std::time_t lst = 0;
int et = 0;
std::int64_t nps = 0;
Move bmove{};
bool firstline = true;

Move oldmoves[HISTORYROWS];
Header flaglist[HISTORYROWS];

int repcount() {
  // Same side to move means every other row, back to the last irreversible move.
  const int key = board.h.transindex;
  int count = 0;
  for (int k = board.h.ply; k >= board.h.fiftybase; k -= 2)
    if (flaglist[k].transindex == key) ++count;
  return count;
}
