// qchess: a chess engine for the console and for xboard front ends.
#include <csignal>
#include <cstdio>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/reply.h"

// Checks the command line, sets the defaults, lets the options override them, then sets up the
// game and enters its loop.
int main(int argc, char** argv) {
  std::setbuf(stdout, nullptr);
  std::setbuf(stdin, nullptr);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  // Negative means go on; --help and --version end with 0, an unreadable option with 2.
  if (const int status = checkoptions(argc, argv); status >= 0) return status;
  setmovelimit(DEFAULTMAXTIME);
  maxdepth = 4;
  compplayer = BLACK;
  player = WHITE;
  std::signal(SIGINT, catch_sigint);
  std::printf("%s %s by %s\n", ENGINENAME, ENGINEVERSION, ENGINEAUTHOR);
  std::puts("");
  dispboard = 1;
  disppv = 1;
  // Must follow the defaults above, which would otherwise undo -pW (compplayer) and -x (SIGINT
  // ignored).
  readoptions(argc, argv);
  startgame();
  gameloop();
  return 0;
}
