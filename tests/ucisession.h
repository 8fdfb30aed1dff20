// Test helpers for searches run in this process under the frozen clock: the
// documented computer move, and a UCI session's output.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "uci/uci.h"
#include "eval/eval.h"
#include "quietinput.h"
#include "search/search.h"

// The move as UCI writes it.
inline std::string movename(const Move& m) {
  std::string t{static_cast<char>('a' + file(m.from)), static_cast<char>('1' + rank(m.from)),
                static_cast<char>('a' + file(m.to)), static_cast<char>('1' + rank(m.to))};
  if (m.special > 1) t += " pnbrq"[m.special];
  return t;
}

struct DocumentedMove {
  long long nodes;
  std::string best;
};

// The documented computer move with maxdepth d after a new game (fen, or
// the initial position when empty, then moves), with the clock frozen so
// that the seed is the same.
inline DocumentedMove documentedmove(const char* fen, const char* moves, int d) {
  clocksource = frozen;
  startgame();
  int side = WHITE;
  if (*fen != '\0') {
    EXPECT_TRUE(loadfen(fen, &side));
    initsquaretable();
  }
  EXPECT_TRUE(playline(moves, &side));
  disppv = 0;
  do_resign = 0;
  maxtime = DEFAULTMAXTIME;
  maxdepth = d;
  player = compplayer = side;
  nodes = transhits = transadds = 0;
  if (gamestate <= 2) updatesquaretable();
  timeleft = 1;
  EXPECT_TRUE(firstlevel(side));
  clocksource = std::time;
  return {static_cast<long long>(nodes), movename(bmove)};
}

// What the UCI front end writes for the commands after ucinewgame, with the
// clock frozen and nothing on standard input.
inline std::string ucisession(const std::vector<std::string>& commands) {
  clocksource = frozen;
  Quietinput quiet;
  std::string out;
  {
    StdoutCapture capture;
    ucisetup();
    ucicommand("ucinewgame");
    for (const std::string& c : commands) ucicommand(c.c_str());
    out = capture.text();
  }
  clocksource = std::time;
  return out;
}
