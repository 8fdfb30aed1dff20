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
#include "frontend/options.h"
#include "frontend/strength.h"
#include "quietinput.h"
#include "search/fullsearch.h"
#include "search/search.h"
#include "shimpreload.h"
#include "uci/uci.h"
#include "ucisession.h"
#include "ucitext.h"

namespace {


struct Result {
  long long nodes = -1;  // of the last info line
  std::string pvmove;    // first move of the last info line's pv
  std::string best;
};

// The documented computer move with maxdepth d after a new game.
Result documented(const char* moves, int d) {
  const DocumentedMove m = documentedmove("", moves, d);
  Result r;
  r.nodes = m.nodes;
  r.best = m.best;
  return r;
}

// Runs the UCI commands after a new game with the clock frozen; one result
// per go.
std::vector<Result> session(const std::vector<std::string>& commands) {
  const std::string out = ucisession(commands);
  std::vector<Result> got;
  Result r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("info depth", 0) == 0) {
      r.nodes = std::atoll(field(l, "nodes").c_str());
      r.pvmove = field(l, "pv");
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
  void TearDown() override {
    set(false, ELOMAX);
    searchfull = 0;
  }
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
  EXPECT_EQ(strengthbudget(1350), 175000);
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
void expectlimitedgames(const std::vector<int>& elos) {
  for (const int elo : elos) {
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

TEST_F(Strength, LimitedGamesKeepTheBudgetAndRepeat) { expectlimitedgames({ELOMIN, 1100, 1350}); }

// The full search has budgets of its own, smaller, and the same rules.
TEST_F(Strength, FullSearchLimitedGamesKeepTheBudgetAndRepeat) {
  searchfull = 1;
  ASSERT_TRUE(fullready());
  EXPECT_EQ(strengthbudget(1350), 1500);
  EXPECT_LT(strengthbudget(1800), strengthbudget(1900));
  expectlimitedgames({1350, 1800});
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
std::string run(const std::string& first, const std::string& rest, const char* seed = nullptr) {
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
    alarm(30);
    if (seed != nullptr) {
      setenv("LD_PRELOAD", shimpreload().c_str(), 1);
      setenv("QCHESS_SHIM_TIME", seed, 1);
    }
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
      if (l.rfind("info", 0) == 0 && !field(l, "nodes").empty())
        most = std::max(most, std::atoll(field(l, "nodes").c_str()));
      best = best || l.rfind("bestmove ", 0) == 0;
    }
    EXPECT_TRUE(best) << go << "\n" << out;
    EXPECT_GT(most, 0) << go << "\n" << out;
    EXPECT_LE(most, strengthbudget(ELOMIN) + STOPINTERVAL) << go << "\n" << out;
  }
}

// This game ends with a lone king whose search runs to the deepest depth on
// table entries; with these seeds the move drawn was checked at that depth
// and the check ran for minutes. The check keeps to its share now.
constexpr const char* LONEKING =
    "c2c3 g7g6 b2b3 h7h5 g1f3 c7c5 f3e5 f8h6 c1b2 a7a6 a2a3 e7e6 c3c4 h8h7 h2h4 d7d6 e5f3 e8e7 "
    "e2e3 b8d7 f1d3 d7f8 a3a4 e6e5 b1c3 f7f5 c3d5 e7e8 f3g1 c8e6 e1f1 h7g7 g2g3 g7d7 d3e2 a8c8 "
    "d2d3 e6d5 c4d5 d8a5 d1c1 g8f6 c1c4 f5f4 g3f4 b7b5 a4b5 a6b5 a1a5 b5c4 b3c4 c8b8 b2e5 b8b1 "
    "f1g2 d6e5 f4e5 f6d5 a5a8 e8f7 c4d5 d7d5 f2f4 f7g7 a8c8 f8d7 e3e4 d5d4 g1f3 b1h1 g2h1 d7b6 "
    "c8c5 d4b4 f4f5 b6a8 c5c8 g6f5 c8a8 f5e4 d3e4 b4e4 e2a6 e4f4 a8a7 g7f8 a6e2 f4b4 a7h7 b4b1 "
    "h1g2 b1b6 h7d7 b6b1 d7h7 b1b6 f3d4 f8g8 h7c7 b6b2 c7c3 h6d2 c3c7 b2b4 e2c4 g8h8 c7c6 d2c1 "
    "c6c5 c1b2 d4c6 b4b7 g2f3 b2a3 c5d5 a3c1 c4a6 b7c7 c6b8 c7f7 f3g2 f7g7 g2f1 h8h7 a6d3 h7g8 "
    "d5d8 g8f7 d3c4 f7g6 b8c6 g7c7 c4d3 g6g7 c6d4 g7f7 d3e2 c7c5 e2h5 f7e7 d8e8 e7d7 e8b8 c5c7 "
    "d4b3 c1h6 f1e2 h6g7 h5g4 d7c6 b8e8 c7a7 g4f3 c6d7 f3h5 a7a2 e2f1 a2h2 b3c5 d7c6 c5e6 g7e5 "
    "e6d8 c6c7 e8e5 c7d8 e5d5 d8c7 d5d4 c7b8 d4f4 h2h1 f1g2 h1e1 f4a4 e1e6 g2h2 e6e5 h5g4 e5e7 "
    "g4f3 b8c7 f3d1 e7e8 a4a2 e8f8 d1e2 f8e8 e2f3 e8e3 f3h5 c7d7 h5g6 e3c3 a2a5 d7e7 g6f5 c3c7 "
    "a5a4 e7d8 h4h5 c7c3 a4b4 d8c7 b4e4 c3c6 h2g2 c7b7 g2f2 b7b6 e4e3 b6a6 f2f3 c6c1 f5g4 c1g1 "
    "g4c8 a6b6 f3f4 b6c5 e3e7 c5d6 e7e8 d6c6 e8e2 g1h1 c8g4 c6c5 e2e4 h1f1 f4g5 c5b6 e4d4 f1e1 "
    "g4h3 e1e7 d4d3 b6b7 g5g4 e7e5 d3d1 b7c7 d1d2 e5e8 g4f5 e8e3 h3g4 e3e7 d2d4 c7c6 g4d1 e7e1 "
    "d1f3 c6c5 d4d7 e1g1 f3a8 c5b6 d7d4 g1g8 d4b4 b6c7 b4c4 c7b8 a8d5 g8g3 d5e4 g3a3 c4c5 a3a1 "
    "c5c6 a1a5 f5g6 a5e5 c6c4 e5e7 c4d4 b8c7 h5h6 e7e6 g6h7 e6d6 d4b4 d6d2 b4b3 d2e2 e4d5 c7d7 "
    "d5f7 e2e1 h7g7 e1g1 f7g6 g1h1 b3d3 d7c8 h6h7 c8c7 d3g3 h1h2 g3g1 c7b7 g1h1 h2h7 g6h7 b7b8 "
    "h1c1 b8a7 h7e4 a7a6 e4d5 a6a5 c1c4 a5b6 c4c6 b6b5 c6d6 b5a4 d6e6 a4a3 g7f7 a3a4 e6f6 a4a3 "
    "d5a8 a3a2 f6d6 a2a3 f7f8 a3a4 f8e7 a4a3 d6f6 a3a2 f6b6 a2a1 a8g2 a1a2 e7d6 a2a1 g2c6 a1a2 "
    "c6d7 a2a1 d7c8 a1a2 b6b7 a2a1 c8g4 a1a2 d6d5 a2a1 d5c6 a1a2 b7d7 a2b2 c6c5 b2c3 g4e2 c3b2 "
    "e2g4 b2a3 d7d1 a3a2 d1d8 a2b1 d8c8 b1a2 g4f5 a2b3 f5g4 b3b2 c8a8 b2c2 c5c6 c2c1 c6d7 c1b1 "
    "a8c8 b1a2 d7e8 a2b3 e8f8 b3b2 c8a8 b2b3 f8f7 b3c4 a8d8 c4c5 g4h3 c5b5 d8c8 b5a5 c8f8 a5b4 "
    "f7g7 b4c5 f8f5 c5b6 g7f8";

TEST_F(Strength, CheckingAMoveEndsInALoneKingEnding) {
  for (const char* seed : {"1004", "1005", "1006"}) {
    const std::string out = run("uci\n" + setting(true, 1350) + "\nucinewgame\nposition startpos moves " +
                                    LONEKING + "\ngo depth 31\n",
                                "isready\nquit\n", seed);
    EXPECT_NE(out.find("\nbestmove "), std::string::npos) << seed << "\n" << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  }
}

}  // namespace
