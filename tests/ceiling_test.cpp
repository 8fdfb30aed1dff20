// The hard ceiling on one move: its arithmetic, a search cut at every point
// of its tree by a clock the test advances, and the real program at a real
// clock where the documented limits would let it think for hours.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture.h"
#include "shimpreload.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/timeman.h"
#include "search/search.h"

namespace {

constexpr unsigned SEED = 20261222;

TEST(Ceiling, ShareOfTheClockAndFixedTime) {
  const struct { int centiseconds; std::int64_t ms; } clocks[] = {
      {12000, 39666},  // 2 min: a third of what is left after a 1 s margin
      {6000, 19666},   {1000, 3160},  {100, 310},  {8, 20},
      {5, 12},  {1, 2},  {0, 1},  {-300, 1},  // near the flag: a quarter of what is left
  };
  for (const auto& c : clocks) EXPECT_EQ(clockceilingms(c.centiseconds), c.ms) << c.centiseconds;
  // st's limit in ms (st 0.5 is 500): a twentieth less, 100 ms to 2 s.
  const struct { std::int64_t limit; std::int64_t ms; } fixed[] = {
      {1000, 900}, {10000, 9500}, {60000, 58000}, {100000, 98000}, {0, 20}, {-5000, 20},
      {500, 400}, {250, 150}, {100, 20},
  };
  for (const auto& c : fixed) EXPECT_EQ(stceilingms(c.limit), c.ms) << c.limit;
  XboardClock k{NOLIMITMS, -1, 0, 0, 0, 0, 0};
  EXPECT_EQ(xboardceiling(k), 0);
  k.stceiling = stceilingms(1000);
  EXPECT_EQ(xboardceiling(k), 900);
  k.clockceiling = clockceilingms(1000);
  EXPECT_EQ(xboardceiling(k), 900);  // the smaller one
  k.clockceiling = clockceilingms(100);
  EXPECT_EQ(xboardceiling(k), 310);
  // Under the front end's clock also four times the move's limit: 100, 393
  // and 0 centiseconds give limits of 25, 100 and 0 ms. Below a second the
  // move comes at once.
  const struct { int leftcs; std::int64_t limit, hard; } clocked[] = {
      {100, 25, 100}, {393, 100, 310}, {0, 0, 1}, {99, 0, 1}, {30, 0, 1}};
  for (const auto& c : clocked) {
    k.leftcs = c.leftcs;
    const MoveTime t = xboardtime(k, 0);
    EXPECT_EQ(t.target, c.limit) << c.leftcs;
    EXPECT_EQ(t.hard, c.hard) << c.leftcs;
  }
  k.leftcs = -1;  // a fixed limit: the ceiling alone
  k.fixedms = 25;
  EXPECT_EQ(xboardtime(k, 0).hard, 310);
  k.clockceiling = k.stceiling = 0;
  EXPECT_EQ(xboardtime(k, 0).hard, 0);
}

// ---- a search cut short ----------------------------------------------------------

std::int64_t fakems;
std::int64_t fakeclock() { return fakems; }
std::time_t frozen(std::time_t* t) {
  if (t) *t = 1000000000;
  return 1000000000;
}
std::int64_t polls, stopat;
bool countpolls() {
  ++fakems;
  return ++polls >= stopat;
}

struct Report {
  int depth, score, searched;
  bool complete;
  Move first;  // the first move of the line
};
std::vector<Report> reports;
bool record(const IterationReport& r) {
  reports.push_back({r.depth, r.score, r.searched, r.complete,
                     r.length > 0 ? r.line->moves[r.length] : emptymove});
  return true;
}

struct Result {
  std::string out;
  Move move;
  std::int64_t nodes;
};


// One computer move from a fixed middle-game position, as the game loop makes
// it, stopped at the given poll (never when stop is 0).
Result think(std::int64_t stop, bool hook) {
  seedrandom(SEED);
  cleartrans();
  drawkeys();
  initboard();
  initsquaretable();
  initattacktab();
  int side = WHITE;
  EXPECT_TRUE(playline("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 d2d3 f8c5 c2c3 d7d6", &side));
  player = compplayer = side;
  disppv = 1;
  do_resign = 1;
  resigncounter = 0;
  end_game = 0;
  et = 1;
  maxdepth = 5;
  setmovelimit(DEFAULTMAXTIME);
  updatesquaretable();
  polls = 0;
  stopat = stop > 0 ? stop : INT64_MAX;
  SearchRequest q;
  q.side = side;
  q.depth = maxdepth;
  q.movetime = xboardclock.fixedms;
  q.resign = true;
  q.print = true;
  q.stop = countpolls;
  q.report = hook ? record : nullptr;
  reports.clear();
  bmove = emptymove;
  Result r;
  {
    StdoutCapture capture;
    think(q);
    r.out = capture.text();
  }
  r.move = bmove;
  r.nodes = nodes;
  return r;
}

class CutSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    msclocksource = fakeclock;
    clocksource = frozen;
  }
  void TearDown() override {
    clocksource = std::time;
    msclocksource = [] { return std::int64_t{0}; };
    stoptest = nullptr;
    disppv = 1;
  }
};

TEST(UciClock, AFloorOfReserveThenAnswersAtOnce) {
  // Sudden death: the last second (after a move overhead of 30) is never
  // spent, and below it the move comes at once.
  const struct { std::int64_t left; MoveTime want; } cases[] = {
      {20000, {632, 2528}}, {2030, {33, 132}}, {1030, {1, 1}},
      {430, {1, 1}},        {100, {1, 1}},      {10, {1, 1}},
  };
  for (const auto& c : cases) {
    const MoveTime t = clocktime(c.left, 0, 0, 30);
    EXPECT_EQ(t.target, c.want.target) << c.left;
    EXPECT_EQ(t.hard, c.want.hard) << c.left;
  }
  // An increment still counts above the floor.
  EXPECT_EQ(clocktime(2030, 100, 0, 30).target, 108);
}

TEST(XboardClock, BudgetedAsTheUciClock) {
  // What time, level and st leave, at the ply of the move, against the UCI
  // clock's left, inc and movestogo with the same overhead of 30.
  const struct {
    XboardClock k;
    int ply;
    std::int64_t left, inc;
    int togo;
  } cases[] = {
      {{NOLIMITMS, 2000, 0, 0, 0, 0, 0}, 0, 20000, 0, 0},        // 0:20 sudden death
      {{NOLIMITMS, 6000, 0, 1000, 0, 0, 0}, 9, 60000, 1000, 0},  // 1+1
      {{NOLIMITMS, 30000, 40, 0, 0, 0, 0}, 2, 300000, 0, 39},    // level 40: 39 to the control
      {{NOLIMITMS, 30000, 40, 0, 10, 0, 0}, 88, 300000, 0, 1},   // counted from setboard's ply
      {{NOLIMITMS, 30000, 40, 0, 0, 0, 0}, 80, 300000, 0, 40},   // a new control
      {{NOLIMITMS, 99, 0, 100, 0, 0, 0}, 0, 990, 100, 0},        // below the floor: at once
  };
  for (const auto& c : cases) {
    const MoveTime x = xboardclocktime(c.k, c.ply, 30), u = clocktime(c.left, c.inc, c.togo, 30);
    EXPECT_EQ(x.target, u.target) << c.k.leftcs << " at ply " << c.ply;
    EXPECT_EQ(x.hard, u.hard) << c.k.leftcs << " at ply " << c.ply;
  }
  EXPECT_EQ(xboardclocktime(cases[5].k, 0, 30).hard, 1);
  // st with a clock: the smaller limit holds, the target within it; time's
  // own ceiling is the UCI reserve's to keep.
  XboardClock k{1000, 30000, 0, 0, 0, clockceilingms(30000), stceilingms(1000)};
  MoveTime t = xboardclocktime(k, 0, 30);
  EXPECT_EQ(t.hard, 900);
  EXPECT_EQ(t.target, 900);
  k.stceiling = stceilingms(60000);
  t = xboardclocktime(k, 0, 30);
  EXPECT_EQ(t.hard, clocktime(300000, 0, 0, 30).hard);
  EXPECT_EQ(t.target, clocktime(300000, 0, 0, 30).target);
}

TEST(StLimit, FractionsOfSecondsAreMilliseconds) {
  const struct { const char* line; std::int64_t ms; int seconds; } cases[] = {
      {"st 0.5", 500, 0}, {"st 1.25", 1250, 1}, {"st 2", 2000, 2}, {"st 0.0625", 62, 0},
      {"st 3.", 3000, 3}, {"st 4\n", 4000, 4},
  };
  for (const auto& c : cases) {
    int seconds = -1;
    std::int64_t ms = -1;
    EXPECT_TRUE(readseconds(c.line + 2, seconds, ms)) << c.line;
    EXPECT_EQ(ms, c.ms) << c.line;
    EXPECT_EQ(seconds, c.seconds) << c.line;
  }
  int seconds = 7;
  std::int64_t ms = 7000;
  for (const char* bad : {"", " x", " .5", " -", " 1e9", " 10abc", " 2.5s"}) {
    EXPECT_FALSE(readseconds(bad, seconds, ms)) << bad;
    EXPECT_EQ(ms, 7000);
    EXPECT_EQ(seconds, 7);
  }
}

TEST_F(CutSearch, AnUnreachedCeilingChangesNothing) {
  stoptest = nullptr;
  // The search as it always was, with nobody asking.
  seedrandom(SEED);
  const Result asking = think(0, false);
  EXPECT_GT(polls, 10);
  EXPECT_FALSE(searchstopped);
  // Asked, never stopped: the same bytes, nodes and move.
  const Result again = think(polls + 1, false);
  EXPECT_EQ(again.out, asking.out);
  EXPECT_EQ(again.nodes, asking.nodes);
  EXPECT_TRUE(samemove(again.move, asking.move));
  EXPECT_NE(asking.out.find("Exit move = 6."), std::string::npos) << asking.out;
}

TEST_F(CutSearch, EveryCutPlaysATrustedMove) {
  const Result full = think(0, true);
  const std::vector<Report> whole = reports;
  const std::int64_t total = polls;
  ASSERT_GE(whole.size(), 5u);
  int cutfirst = 0, cutlater = 0;
  for (std::int64_t stop = 1; stop < total; stop += (stop < 20 ? 1 : 3)) {
    const Result r = think(stop, true);
    ASSERT_TRUE(searchstopped) << stop;
    EXPECT_LT(r.nodes, full.nodes) << stop;
    // Output as a search that ended: a line per iteration, then the closing line.
    EXPECT_NE(r.out.find("Exit move = "), std::string::npos) << stop;
    ASSERT_FALSE(reports.empty()) << stop;
    const Report& last = reports.back();
    // Iterations before the cut are the same as in the whole search.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
      EXPECT_EQ(reports[i].depth, whole[i].depth) << stop;
      EXPECT_EQ(reports[i].score, whole[i].score) << stop;
      EXPECT_TRUE(samemove(reports[i].first, whole[i].first)) << stop;
    }
    if (last.searched == 0 && reports.size() >= 2) {
      // Cut inside its first move: the iteration before stands, score and move.
      ++cutfirst;
      const Report& before = reports[reports.size() - 2];
      EXPECT_EQ(last.score, before.score) << stop;
      EXPECT_TRUE(samemove(r.move, before.first)) << stop;
    } else if (last.searched > 0) {
      ++cutlater;
      EXPECT_TRUE(samemove(r.move, last.first)) << stop;
    }
    MoveList list;
    list.last = -1;
    genmoves(player, list);
    bool legal = false;
    for (int i = 0; i <= list.last; ++i) legal = legal || samemove(list.moves[i], r.move);
    EXPECT_TRUE(legal) << stop;
  }
  EXPECT_GT(cutfirst, 0);
  EXPECT_GT(cutlater, 0);
}

// ---- the real program at a real clock ----------------------------------------------

// Seconds until the program announces its move, with its seconds clock
// frozen (so the documented limit never runs out and the seed is fixed) and
// its millisecond clock running; -1 if it did not move within the bound.
double secondstomove(const std::string& input, double bound, std::string& out) {
  int in[2], fromprog[2];
  if (pipe(in) != 0 || pipe(fromprog) != 0) return -1;
  const std::string preload = shimpreload();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(fromprog[1], 1);
    close(in[1]);
    close(fromprog[0]);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("QCHESS_SHIM_STEADY", "run", 1);
    alarm(120);
    execl(QCHESS_BINARY, QCHESS_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(fromprog[1]);
  const auto start = std::chrono::steady_clock::now();
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  double took = -1;
  char buf[4096];
  for (;;) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (now > bound) break;
    pollfd p{fromprog[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fromprog[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.find("\nmove ") != std::string::npos) {
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(in[1]);
  close(fromprog[0]);
  return took;
}

TEST(CeilingAtARealClock, FixedTimeAndTheClockBoundAMove) {
  // st 1: the second of the limit or the 900 ms ceiling ends the search;
  // sd after time leaves no time limit, so only the ceiling can: 643 ms with
  // 2 s left.
  const std::string opening = "xboard\nprotover 2\nforce\ne2e4\ne7e5\ng1f3\nb8c6\n";
  for (const std::string& limit : {std::string("st 1\n"), std::string("time 200\nsd 30\n")}) {
    std::string out;
    const double took = secondstomove(opening + limit + "go\n", 30, out);
    ASSERT_GT(took, 0) << limit << out;
    EXPECT_LT(took, 10) << limit;
    EXPECT_GT(took, 0.3) << limit;  // it did think up to the ceiling
    // A search that ended as any other does: search lines, then the closing line.
    EXPECT_NE(out.find("Exit move = "), std::string::npos) << out;
    EXPECT_EQ(out.find("resign"), std::string::npos) << out;
  }
}

}  // namespace
