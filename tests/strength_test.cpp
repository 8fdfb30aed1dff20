// UCI_LimitStrength and UCI_Elo (their rows of the option table are checked
// with the others): off, the documented search decides; on, the search keeps
// to its node budget, plays legal moves, and the same seed gives the same
// choices.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "quietinput.h"
#include "search/search.h"

namespace {

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

std::string after(const std::string& line, const std::string& key) {
  const std::vector<std::string> w = words(line);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == key) return w[i + 1];
  return "";
}

std::string text(const Move& m) {
  std::string t{static_cast<char>('a' + file(m.from)), static_cast<char>('1' + rank(m.from)),
                static_cast<char>('a' + file(m.to)), static_cast<char>('1' + rank(m.to))};
  if (m.special > 1) t += " pnbrq"[m.special];
  return t;
}

struct Result {
  long long nodes = -1;  // of the last info line
  std::string pvmove;    // first move of the last info line's pv
  std::string best;
};

// The documented computer move with maxdepth d after a new game with the
// clock frozen (so the same seed).
Result documented(const char* moves, int d) {
  clocksource = frozen;
  startgame();
  int side = WHITE;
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
  Result r;
  r.nodes = static_cast<long long>(nodes);
  r.best = text(bmove);
  return r;
}

// Runs the UCI commands after a new game with the clock frozen; one result
// per go.
std::vector<Result> session(const std::vector<std::string>& commands) {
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
  std::vector<Result> got;
  Result r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("info depth", 0) == 0) {
      r.nodes = std::atoll(after(l, "nodes").c_str());
      r.pvmove = after(l, "pv");
    }
    if (l.rfind("bestmove", 0) == 0) {
      r.best = words(l)[1];
      got.push_back(r);
      r = Result{};
    }
  }
  return got;
}

std::string setting(bool limit, int elo) {
  return std::string("setoption name UCI_LimitStrength value ") + (limit ? "true" : "false") +
         "\nsetoption name UCI_Elo value " + std::to_string(elo);
}
void set(bool limit, int elo) {
  std::istringstream in(setting(limit, elo));
  StdoutCapture quiet;
  for (std::string l; std::getline(in, l);) ucicommand(l.c_str());
}

class Strength : public ::testing::Test {
 protected:
  void TearDown() override { set(false, ELOMAX); }
};

// Off, or on at full strength, go depth is the documented search to the node.
TEST_F(Strength, FullStrengthIsTheDocumentedSearch) {
  const char* moves = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6";
  const Result want = documented(moves, 5);
  const struct {
    bool limit;
    int elo;
  } cases[] = {{false, ELOMAX}, {false, ELOMIN}, {true, ELOMAX}};
  for (const auto& c : cases) {
    set(c.limit, c.elo);
    const std::vector<Result> got =
        session({std::string("position startpos moves ") + moves, "go depth 5"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].nodes, want.nodes) << c.limit << " " << c.elo;
    EXPECT_EQ(got[0].best, want.best) << c.limit << " " << c.elo;
  }
}

TEST_F(Strength, BudgetGrowsWithEloAndPushShrinks) {
  EXPECT_EQ(strengthbudget(1350), 150000);
  for (int elo = ELOMIN; elo < ELOMAX; elo += 10) {
    EXPECT_LE(strengthbudget(elo), strengthbudget(elo + 10)) << elo;
    EXPECT_GE(strengthpush(elo), strengthpush(elo + 10)) << elo;
  }
  EXPECT_EQ(strengthpush(ELOMAX), 0);
}

// Plays plies of a game at elo, each move searched after a new game from the
// frozen seed.
std::vector<Result> limitedgame(int elo, int plies) {
  set(true, elo);
  std::vector<Result> got;
  std::string line;
  for (int ply = 0; ply < plies; ++ply) {
    const std::vector<Result> r = session(
        {"position startpos" + (line.empty() ? "" : " moves" + line), "go depth 20"});
    if (r.size() != 1) break;
    got.push_back(r[0]);
    line += " " + r[0].best;
  }
  return got;
}

// Every move legal, no search past its budget (the tree looks at it every
// STOPINTERVAL nodes), the board as it was after the search, some moves
// other than the search's best, and the same choices again from the same seed.
TEST_F(Strength, LimitedGamesKeepTheBudgetAndRepeat) {
  for (const int elo : {ELOMIN, 1100, 1350}) {
    const std::vector<Result> game = limitedgame(elo, 16);
    ASSERT_EQ(game.size(), 16u) << elo;
    initboard();
    int side = WHITE;
    int weaker = 0;
    for (const Result& r : game) {
      EXPECT_LE(r.nodes, strengthbudget(elo) + STOPINTERVAL) << elo;
      Move m;
      ASSERT_TRUE(findmove(side, r.best.c_str(), m)) << elo << " " << r.best;
      playmove(side, m);
      side = opponent[side];
      weaker += r.best != r.pvmove;
    }
    EXPECT_GT(weaker, 0) << elo;
    const std::vector<Result> again = limitedgame(elo, 16);
    ASSERT_EQ(again.size(), game.size());
    for (std::size_t i = 0; i < game.size(); ++i) EXPECT_EQ(again[i].best, game[i].best) << elo << " " << i;
  }
}

// The weakest level still takes a mate it sees, and leaves the board as it
// found it after checking other moves.
TEST_F(Strength, FoundMatesArePlayedAndTheBoardKept) {
  set(true, ELOMIN);
  const std::vector<Result> mate = session({"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 20"});
  ASSERT_EQ(mate.size(), 1u);
  EXPECT_EQ(mate[0].best, "a1a8");

  clocksource = frozen;
  Quietinput quiet;
  Board before, after;
  int pieces[3][16];
  {
    StdoutCapture capture;
    ucisetup();
    ucicommand("ucinewgame");
    ucicommand("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 f3g5");
    before = board;
    std::memcpy(pieces, piecetable, sizeof pieces);
    ucicommand("go depth 20");
    after = board;
  }
  clocksource = std::time;
  EXPECT_EQ(std::memcmp(pieces, piecetable, sizeof pieces), 0);
  int differ = 0;
  for (int sq = 0; sq < 128; ++sq)
    differ += after.sq[sq].type != before.sq[sq].type || after.sq[sq].index != before.sq[sq].index;
  EXPECT_EQ(differ, 0);
}

// The program run with the first lines of input, then after a pause the
// rest; all that it wrote.
std::string run(const std::string& first, const std::string& rest) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    alarm(60);
    execl(QCHESS_BINARY, QCHESS_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  usleep(500000);
  EXPECT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(in[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

// Pondering or under infinite, the search still ends at its budget; the
// answer waits for ponderhit or stop.
TEST_F(Strength, PonderAndInfiniteKeepTheBudget) {
  for (const char* go : {"go ponder wtime 60000 btime 60000", "go infinite"}) {
    const std::string out =
        run("uci\n" + setting(true, ELOMIN) + "\nposition startpos moves e2e4\n" + go + "\n",
            std::string(go).find("ponder") != std::string::npos ? "ponderhit\nquit\n"
                                                                  : "stop\nquit\n");
    std::istringstream in(out);
    long long most = 0;
    bool best = false;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("info", 0) == 0 && !after(l, "nodes").empty())
        most = std::max(most, std::atoll(after(l, "nodes").c_str()));
      best = best || l.rfind("bestmove ", 0) == 0;
    }
    EXPECT_TRUE(best) << go << "\n" << out;
    EXPECT_GT(most, 0) << go << "\n" << out;
    EXPECT_LE(most, strengthbudget(ELOMIN) + STOPINTERVAL) << go << "\n" << out;
  }
}

}  // namespace
