// UCI mode: the real program driven through pipes the way a GUI drives it,
// on the running clock, and the searches it runs checked against the
// documented search driven in this process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "search/search.h"
#include "uci/uci.h"
#include "ucisession.h"
#include "ucitext.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool startswith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}


// ---- the program behind two pipes --------------------------------------------------------

class Gui {
 public:
  Gui() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      alarm(120);  // a hung program dies instead of the whole suite
      execl(QCHESS_BINARY, QCHESS_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;
  ~Gui() {
    if (to_ >= 0) close(to_);
    close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeinput() {
    close(to_);
    to_ = -1;
  }
  // Several lines in one write, as a GUI's burst comes.
  void sendburst(const std::string& text) {
    ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line, or "<timeout>" / "<eof>".
  std::string line(int timeoutms = 20000) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      const std::size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        seen_ += l + "\n";
        return l;
      }
      const long long left = timeoutms - msince(start);
      if (left <= 0) return "<timeout>";
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Lines up to and including the first that starts with prefix.
  std::vector<std::string> until(const std::string& prefix, int timeoutms = 20000) {
    std::vector<std::string> got;
    const Clock::time_point start = Clock::now();
    for (;;) {
      const long long left = timeoutms - msince(start);
      const std::string l = line(left > 0 ? static_cast<int>(left) : 0);
      got.push_back(l);
      if (startswith(l, prefix) || l == "<timeout>" || l == "<eof>") return got;
    }
  }

  // Exit status once the program has ended (within the time), else -1.
  int status(int timeoutms = 10000) {
    const Clock::time_point start = Clock::now();
    while (msince(start) < timeoutms) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(5000);
    }
    return -1;
  }

  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_, seen_;
};

// Handshake done: banner and prompt passed over, then the identification.
void handshake(Gui& g) {
  g.send("uci");
  const std::vector<std::string> got = g.until("uciok");
  ASSERT_EQ(got.back(), "uciok") << g.seen();
  bool name = false, author = false;
  for (const std::string& l : got) {
    name = name || l == "id name Quorlen Chess 2.6g";
    author = author || l == "id author Ardwen";
  }
  EXPECT_TRUE(name && author) << g.seen();
}

// A move given in UCI text is legal in the position: base ("startpos" or a
// FEN) with the moves played on it.
bool legalin(const std::string& base, const std::string& moves, const std::string& move) {
  initboard();
  int side = WHITE;
  if (base != "startpos" && !loadfen(base.c_str(), &side)) return false;
  if (!playline(moves.c_str(), &side)) return false;
  Move m;
  return move.size() >= 4 && move.size() <= 5 && findmove(side, move.c_str(), m) &&
         (move.size() == 4 || m.special > 1);
}

struct Search {
  std::vector<std::string> infos;
  std::string best, ponder;
  // The iteration lines: those with a score.
  std::vector<std::string> scored() const {
    std::vector<std::string> s;
    for (const std::string& l : infos)
      if (!field(l, "score").empty()) s.push_back(l);
    return s;
  }
  std::string last() const {
    const std::vector<std::string> s = scored();
    return s.empty() ? "" : s.back();
  }
};

Search bestmove(Gui& g, int timeoutms = 20000) {
  Search s;
  for (const std::string& l : g.until("bestmove", timeoutms)) {
    if (startswith(l, "info")) s.infos.push_back(l);
    if (startswith(l, "bestmove")) {
      const std::vector<std::string> w = words(l);
      if (w.size() >= 2) s.best = w[1];
      if (w.size() >= 4 && w[2] == "ponder") s.ponder = w[3];
    }
  }
  return s;
}

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(UciSession, DepthSearchFromMovesAndFromFen) {
  Gui g;
  handshake(g);
  g.send("isready");
  EXPECT_EQ(g.until("readyok").back(), "readyok") << g.seen();
  g.send("ucinewgame");
  g.send("position startpos moves e2e4 e7e5 g1f3");
  g.send("go depth 4");
  Search s = bestmove(g);
  ASSERT_FALSE(s.best.empty()) << g.seen();
  EXPECT_TRUE(legalin("startpos", "e2e4 e7e5 g1f3", s.best)) << s.best;
  EXPECT_TRUE(s.ponder.empty() || legalin("startpos", "e2e4 e7e5 g1f3 " + s.best, s.ponder));
  // One line per completed iteration, depth by depth (a depth searched again
  // after a failed window shows twice), each with score, counts and line.
  int depth = 0;
  for (const std::string& info : s.scored()) {
    const int d = std::atoi(field(info, "depth").c_str());
    EXPECT_TRUE(d == depth || d == depth + 1) << info;
    depth = d;
    EXPECT_FALSE(field(info, "cp").empty()) << info;
    EXPECT_GE(std::atoi(field(info, "seldepth").c_str()), d) << info;
    EXPECT_FALSE(field(info, "nodes").empty()) << info;
    EXPECT_FALSE(field(info, "time").empty()) << info;
    EXPECT_FALSE(field(info, "nps").empty()) << info;
    EXPECT_FALSE(field(info, "pv").empty()) << info;
  }
  EXPECT_EQ(depth, 4) << g.seen();
  EXPECT_EQ(field(s.last(), "pv"), s.best);

  g.send(std::string("position fen ") + KIWIPETE + " moves e2a6");
  g.send("go depth 3");
  s = bestmove(g);
  EXPECT_TRUE(legalin(KIWIPETE, "e2a6", s.best)) << g.seen();
  g.send("quit");
  EXPECT_EQ(g.status(), 0);
}

TEST(UciSession, BadInputIsReportedAndThePositionKept) {
  Gui g;
  handshake(g);
  g.send("position startpos moves d2d4 d7d5");
  g.send("position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1");
  EXPECT_TRUE(startswith(g.line(), "info string")) << g.seen();
  g.send("go depth 2");
  Search s = bestmove(g);
  EXPECT_TRUE(legalin("startpos", "d2d4 d7d5", s.best)) << g.seen();

  // The moves before the bad one stay played: White is to move after e7e5.
  g.send("position startpos moves e2e4 e7e5 e1e3 b8c6");
  const std::string error = g.line();
  EXPECT_TRUE(startswith(error, "info string") && error.find("e1e3") != std::string::npos) << error;
  g.send("go depth 2");
  s = bestmove(g);
  EXPECT_TRUE(legalin("startpos", "e2e4 e7e5", s.best)) << g.seen();

  // Unknown words are passed over up to a command; a line of them is named.
  g.send("hello isready");
  EXPECT_EQ(g.line(), "readyok");
  g.send("hello");
  EXPECT_TRUE(startswith(g.line(), "info string")) << g.seen();
  g.send("setoption name NoSuchOption value 3");
  EXPECT_EQ(g.line(), "info string unknown option NoSuchOption");
  g.send("isready");
  EXPECT_EQ(g.line(), "readyok");
  g.closeinput();  // end of input ends the program as quit does
  EXPECT_EQ(g.status(), 0);
}

TEST(UciSession, StopIsAnsweredAtOnceAndIsreadyDuringTheSearch) {
  Gui g;
  handshake(g);
  g.send(std::string("position fen ") + KIWIPETE);
  g.send("go infinite");
  EXPECT_TRUE(startswith(g.line(), "info depth 1")) << g.seen();
  g.send("isready");
  std::vector<std::string> got = g.until("readyok", 5000);
  EXPECT_EQ(got.back(), "readyok") << g.seen();
  for (const std::string& l : got) EXPECT_FALSE(startswith(l, "bestmove")) << g.seen();
  usleep(300000);
  const Clock::time_point sent = Clock::now();
  g.send("stop");
  const Search s = bestmove(g, 5000);
  EXPECT_LT(msince(sent), 100) << g.seen();
  EXPECT_TRUE(legalin(KIWIPETE, "", s.best)) << g.seen();

  // quit ends a running search and the program.
  g.send("go infinite");
  usleep(100000);
  g.send("quit");
  EXPECT_EQ(g.status(), 0);
}

// A go with the lines after it in the same write: each is answered though
// the search ends by itself (a mate at once, a depth-limited ponder, a game
// over), without waiting for more input, and in order.
TEST(UciSession, LinesThatComeWithTheirGoAreAnsweredInOrder) {
  std::string full = "position startpos moves";
  for (int i = 0; i < MAXGAMEPLY / 4; ++i) full += " g1f3 g8f6 f3g1 f6g8";
  const std::string matein1 = "position fen k7/8/1K6/8/8/8/8/2Q5 w - - 0 1\n";
  const struct {
    std::string burst;
    std::vector<std::string> want;  // the lines that are no info line, or how they begin
  } cases[] = {
      {matein1 + "go infinite\nstop\n", {"bestmove c1c8"}},
      {matein1 + "go infinite\nstop\nisready\n", {"bestmove c1c8", "readyok"}},
      {matein1 + "go infinite\nisready\nstop\nisready\n", {"readyok", "bestmove c1c8", "readyok"}},
      {matein1 + "go\nstop\nisready\n", {"bestmove c1c8", "readyok"}},
      {matein1 + "go searchmoves c1c8\nstop\n", {"bestmove c1c8"}},
      {matein1 + "go ponder wtime 9000 btime 9000\nponderhit\nisready\n", {"readyok", "bestmove c1c8"}},
      {"position startpos moves a2a4 b7b5\ngo ponder depth 3\nponderhit\n", {"bestmove "}},
      {"position startpos moves a2a4 b7b5\ngo ponder depth 3\nstop\nisready\n", {"bestmove ", "readyok"}},
      {"position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo infinite\nstop\nisready\n",
       {"bestmove 0000", "readyok"}},
      {full + "\ngo infinite\nstop\nisready\n", {"bestmove 0000", "readyok"}},
      {matein1 + "go infinite\nstop\nquit\n", {"bestmove c1c8", "<eof>"}},
  };
  for (const auto& c : cases) {
    Gui g;
    handshake(g);
    g.sendburst(c.burst);
    std::vector<std::string> got;
    while (got.size() < c.want.size()) {
      const std::string l = g.line(10000);
      if (startswith(l, "info")) continue;
      got.push_back(startswith(l, c.want[got.size()]) ? c.want[got.size()] : l);
      if (l == "<timeout>" || l == "<eof>") break;
    }
    EXPECT_EQ(got, c.want) << c.burst.substr(0, 200) << "\n" << g.seen();
  }
}

// A bare go searches until stop, a mate found or not: its bestmove waits.
TEST(UciSession, ABareGoKeepsItsAnswerForStop) {
  for (const char* go : {"go", "go searchmoves c1c8 c1c2"}) {
    Gui g;
    handshake(g);
    g.send("position fen k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");
    g.send(go);
    EXPECT_NE(g.until("info depth 1 ").back().find(" score mate 1 "), std::string::npos) << g.seen();
    EXPECT_EQ(g.until("bestmove", 500).back(), "<timeout>") << g.seen();
    g.send("stop");
    EXPECT_EQ(bestmove(g, 5000).best, "c1c8") << g.seen();
  }
}

TEST(UciSession, TimedSearches) {
  Gui g;
  handshake(g);
  g.send("position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6");
  Clock::time_point sent = Clock::now();
  g.send("go movetime 400");
  Search s = bestmove(g, 5000);
  long long took = msince(sent);
  EXPECT_GE(took, 300) << g.seen();
  EXPECT_LE(took, 1500) << g.seen();
  EXPECT_FALSE(s.best.empty()) << g.seen();

  // A clock of a second with a small increment: the move comes well inside it.
  sent = Clock::now();
  g.send("go wtime 1000 btime 1000 winc 10 binc 10");
  s = bestmove(g, 5000);
  took = msince(sent);
  EXPECT_LE(took, 500) << g.seen();
  EXPECT_TRUE(legalin("startpos", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6", s.best));

  // Almost no time left: still a legal move at once.
  sent = Clock::now();
  g.send("go wtime 15 btime 15");
  s = bestmove(g, 5000);
  EXPECT_LE(msince(sent), 300) << g.seen();
  EXPECT_FALSE(s.best.empty()) << g.seen();

  // With movestogo 1 the whole usable clock may go into the move, not more.
  sent = Clock::now();
  g.send("go wtime 300 btime 300 movestogo 1");
  s = bestmove(g, 5000);
  EXPECT_LE(msince(sent), 600) << g.seen();

  // Pondering searches until ponderhit, then on the clock.
  g.send("go ponder wtime 600 btime 600");
  usleep(300000);
  g.send("isready");
  EXPECT_EQ(g.until("readyok", 5000).back(), "readyok") << g.seen();
  sent = Clock::now();
  g.send("ponderhit");
  s = bestmove(g, 5000);
  EXPECT_LE(msince(sent), 500) << g.seen();
  EXPECT_FALSE(s.best.empty()) << g.seen();
  g.send("quit");
  EXPECT_EQ(g.status(), 0);
}

TEST(UciSession, MatesNodesSearchmovesAndNoMove) {
  Gui g;
  handshake(g);
  // Back-rank mate in one: a1a8.
  g.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  g.send("go depth 3");
  Search s = bestmove(g);
  EXPECT_EQ(s.best, "a1a8") << g.seen();
  EXPECT_EQ(field(s.last(), "mate"), "1") << g.seen();
  // The mated side sees it coming: Kb8 and Rh8 mate.
  g.send("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1");
  g.send("go depth 3");
  s = bestmove(g);
  EXPECT_EQ(s.best, "a8b8") << g.seen();
  EXPECT_EQ(field(s.last(), "mate"), "-1") << g.seen();
  // Only the moves named are searched.
  g.send("position startpos");
  g.send("go depth 3 searchmoves a2a3 h2h3");
  s = bestmove(g);
  EXPECT_TRUE(s.best == "a2a3" || s.best == "h2h3") << g.seen();
  g.send("go nodes 5000");
  s = bestmove(g);
  EXPECT_FALSE(s.best.empty()) << g.seen();
  EXPECT_LT(std::atoll(field(s.infos.back(), "nodes").c_str()), 5000 + 4096 * 4);
  // Checkmated and stalemated: no move to give.
  g.send("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  g.send("go depth 2");
  EXPECT_EQ(bestmove(g).best, "0000") << g.seen();
  g.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  g.send("go wtime 1000 btime 1000");
  EXPECT_EQ(bestmove(g).best, "0000") << g.seen();
  // A promotion is written with its letter.
  g.send("position fen 8/4P2k/8/8/8/8/8/4K3 w - - 0 1");
  g.send("go depth 3");
  EXPECT_EQ(bestmove(g).best, "e7e8q") << g.seen();
  g.send("quit");
  EXPECT_EQ(g.status(), 0);
}

// uci is a command only as the first line; later it is unknown, as before.
TEST(UciSession, LaterUciStaysUnknown) {
  Gui g;
  g.send("list");
  g.send("uci");
  g.send("quit");
  EXPECT_EQ(g.status(), 0);
  while (g.line(2000) != "<eof>") {
  }
  EXPECT_NE(g.seen().find("Error (unknown command): uci\n"), std::string::npos) << g.seen();
  EXPECT_EQ(g.seen().find("uciok"), std::string::npos) << g.seen();
}

// ---- the same search as the documented one ------------------------------------------------


struct Result {
  long long nodes;
  std::string best;
};

Result documented(const char* fen, const char* moves, int d) {
  const DocumentedMove m = documentedmove(fen, moves, d);
  return {m.nodes, m.best};
}

Result throughuci(const char* fen, const char* moves, int d) {
  const std::string pos = *fen != '\0' ? std::string("position fen ") + fen : "position startpos";
  const std::string out =
      ucisession({"setoption name Search value Classic",
                  pos + (*moves != '\0' ? std::string(" moves ") + moves : ""),
                  "go depth " + std::to_string(d)});
  Result r{-1, ""};
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (startswith(l, "info depth")) r.nodes = std::atoll(field(l, "nodes").c_str());
    if (startswith(l, "bestmove")) r.best = words(l)[1];
  }
  return r;
}

TEST(UciSearch, GoDepthIsTheDocumentedSearch) {
  const struct {
    const char* fen;
    const char* moves;
    int depth;
  } cases[] = {
      {"", "", 5},
      {"", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", 5},
      {KIWIPETE, "", 4},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "", 6},
  };
  for (const auto& c : cases) {
    const Result want = documented(c.fen, c.moves, c.depth);
    const Result got = throughuci(c.fen, c.moves, c.depth);
    EXPECT_GT(want.nodes, 1000) << c.fen;
    EXPECT_EQ(got.nodes, want.nodes) << c.fen << " " << c.moves;
    EXPECT_EQ(got.best, want.best) << c.fen << " " << c.moves;
  }
}

// A GUI sends the whole game again before every move; only the new moves are
// played, so the game goes on as at the console: history, phase and tables.
TEST(UciSearch, RepeatedGameGoesOnFromWhereItWas) {
  clocksource = frozen;
  Quietinput quiet;
  unsigned kept, fresh;
  int plykept, plyfresh, e6;
  {
    StdoutCapture capture;  // failures are reported after it ends
    ucisetup();
    ucicommand("ucinewgame");
    ucicommand("position startpos moves e2e4 e7e5");
    ucicommand("go depth 2");
    movehist[100] = 12345;  // what the search learnt stays
    ucicommand("position startpos moves e2e4 e7e5 g1f3 b8c6");
    kept = movehist[100];
    plykept = board.h.ply;
    ucicommand("position startpos moves e2e4 e7e6");  // another game: set up afresh
    fresh = movehist[100];
    plyfresh = board.h.ply;
    e6 = board.sq[4 + 16 * 5].type;
  }
  clocksource = std::time;
  EXPECT_EQ(kept, 12345u);
  EXPECT_EQ(plykept, 4);
  EXPECT_EQ(fresh, 0u);
  EXPECT_EQ(plyfresh, 2);
  EXPECT_EQ(e6, PAWN);
}

// The line a search hands up can hold moves left from another branch. Shown
// or offered for pondering, it is checked on the board, and checking it must
// leave the board as it was: this game's rook checks at the end gave such
// lines, and with them a corrupted board.
TEST(UciSearch, CheckingTheLineLeavesTheBoard) {
  const char* game =
      "b1c3 g8f6 e2e4 e7e5 d2d3 f8c5 g1f3 f6g4 d3d4 e5d4 f3d4 d8h4 g2g3 h4f6 d1g4 c5d4 c3d1 e8g8 c1g5 f6b6 c2c3 d7d6 g4f3 h7h6 g5f4 d4e5 f4e5 d6e5 f1d3 b6d6 e1g1 c7c5 f3e2 c8h3 f1e1 b8d7 d1e3 d7f6 e3f5 h3f5 e4f5 a8e8 f2f3 a7a6 a1d1 d6c6 d1d2 e8d8 e1d1 f8e8 e2f1 c6c7 a2a3 b7b5 c3c4 c7b6 f1e2 d8d4 b2b3 e8d8 a3a4 b6d6 a4b5 a6b5 e2e1 b5c4 b3c4 e5e4 f3e4 f6e4 d2e2 e4f6 e2e3 d4c4 d1a1 c4d4 a1a6 d6d7 d3c2 d4d2 e3e2 d7d4 g1f1 d2e2 e1e2 d4c3 a6a4 d8d2 a4c4 c3a1 e2e1 a1e1 f1e1 d2h2 c4c5 h2g2 c5c8 g8h7 c2b3 g7g6 f5g6 f7g6 c8c7 h7h8 c7c8 h8g7 c8c7";
  clocksource = frozen;
  Quietinput quiet;
  for (int depth = 6; depth <= 8; ++depth) {
    Board before, after;
    int pieces[3][16];
    {
      StdoutCapture capture;  // failures are reported after it ends
      ucisetup();
      ucicommand("ucinewgame");
      ucicommand((std::string("position startpos moves ") + game).c_str());
      before = board;
      std::memcpy(pieces, piecetable, sizeof pieces);
      char go[32];
      std::snprintf(go, sizeof go, "go depth %d", depth);
      ucicommand(go);
      after = board;
    }
    EXPECT_EQ(std::memcmp(pieces, piecetable, sizeof pieces), 0) << "depth " << depth;
    int differ = 0;
    for (int s = 0; s < 128; ++s)
      differ += after.sq[s].type != before.sq[s].type || after.sq[s].index != before.sq[s].index;
    EXPECT_EQ(differ, 0) << "depth " << depth;
  }
  clocksource = std::time;
}

// ---- the analysis engine: options, MultiPV, progress, edges ----------------------------

// The replies to a few commands carried out in this process, as lines.
std::vector<std::string> replies(const std::vector<std::string>& commands) {
  Quietinput quiet;
  std::string out;
  {
    StdoutCapture capture;
    for (const std::string& c : commands) ucicommand(c.c_str());
    out = capture.text();
  }
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(UciOptions, ListedAndSetByNameInAnyCase) {
  ucisetup();
  const std::string mb = std::to_string(DEFAULTHASHMB);
  const std::vector<std::string> listed = replies({"uci"});
  const std::vector<std::string> want = {
      "id name Quorlen Chess 2.6g",
      "id author Ardwen",
      "option name Hash type spin default " + mb + " min 1 max " + std::to_string(MAXHASHMB),
      "option name Clear Hash type button",
      "option name Threads type spin default 1 min 1 max 1",
      "option name Ponder type check default false",
      "option name MultiPV type spin default 1 min 1 max 64",
      "option name Move Overhead type spin default 30 min 0 max 5000",
      "option name UCI_AnalyseMode type check default false",
      "option name UCI_LimitStrength type check default false",
      "option name UCI_Elo type spin default 2000 min 800 max 2000",
      "option name UCI_Chess960 type check default false",
      "option name OwnBook type check default false",
      "option name Book File type string default <empty>",
      "option name Search type combo default Full var Classic var Full",
      "uciok"};
  EXPECT_EQ(joined(listed), joined(want));
  // The true size of the table, rounded to MiB: it differs between 32 and 64 bits.
  EXPECT_EQ(DEFAULTHASHMB, static_cast<int>((sizeof(TransEntry) * TRANSSIZE + (1 << 19)) >> 20));

  const struct {
    std::string command;
    std::string reply;  // "" for none
    const int* value;
    int want;
  } cases[] = {
      {"setoption name multipv value 3", "", &rootlines, 3},
      {"setoption name MultiPV value 65", "info string error: option MultiPV takes a number from 1 to 64", &rootlines, 3},
      {"setoption name MultiPV value x", "info string error: option MultiPV takes a number", &rootlines, 3},
      {"setoption name MultiPV value 1", "", &rootlines, 1},
      {"setoption   name  move   OVERHEAD value 50", "", &moveoverhead, 50},
      {"setoption name Move Overhead value -1", "info string error: option Move Overhead takes a number from 0 to 5000", &moveoverhead, 50},
      {"setoption name Move Overhead value 30", "", &moveoverhead, 30},
      {"setoption name Hash value 64", "", nullptr, 0},
      {"setoption name hash value " + mb, "", nullptr, 0},
      {"setoption name Threads value 2", "info string option Threads stays 1: fixed on this build", nullptr, 0},
      {"setoption name UCI_AnalyseMode value true", "", &ucianalyse, 1},
      {"setoption name UCI_AnalyseMode value maybe", "info string error: option UCI_AnalyseMode takes true or false", &ucianalyse, 1},
      {"setoption name uci_analysemode value false", "", &ucianalyse, 0},
      {"setoption name uci_elo value 799", "info string error: option UCI_Elo takes a number from 800 to 2000", &ucielo, 2000},
      {"setoption name UCI_Elo value 1350", "", &ucielo, 1350},
      {"setoption name UCI_Elo value 1740", "", &ucielo, 1740},
      {"setoption name UCI_LimitStrength value true", "", &ucilimitstrength, 1},
      {"setoption name UCI_LimitStrength value false", "", &ucilimitstrength, 0},
      {"setoption name Ponder value true", "", &uciponder, 1},
      {"setoption name Ponder value false", "", &uciponder, 0},
      {"setoption name search value full", "", &searchfull, 1},
      {"setoption name Search value Fast", "info string error: option Search takes Classic or Full", &searchfull, 1},
      {"setoption name Search value", "info string error: option Search takes Classic or Full", &searchfull, 1},
      {"setoption name Search value Classic", "", &searchfull, 0},
      {"setoption name Hash Size value 4", "info string unknown option Hash Size", nullptr, 0},
      {"setoption name Bad\x01Name value 4", "info string unknown option Bad\\x01Name", nullptr, 0},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = replies({c.command});
    EXPECT_EQ(joined(got), c.reply.empty() ? "" : c.reply + "\n") << c.command;
    if (c.value != nullptr) {
      EXPECT_EQ(*c.value, c.want) << c.command;
    }
  }
}

// Clear Hash empties the table and the history, as a new game does, and
// leaves the position and its keys alone.
TEST(UciOptions, ClearHashEmptiesTheTables) {
  clocksource = frozen;
  ucisetup();
  replies({"ucinewgame", "position startpos moves e2e4 e7e5", "go depth 4"});
  const Header before = board.h;
  unsigned learnt = 0;
  for (unsigned h : movehist) learnt += h;
  EXPECT_GT(learnt, 0u);
  EXPECT_GT(transfull(), 0);
  EXPECT_EQ(joined(replies({"setoption name clear hash"})), "");
  unsigned left = 0;
  for (unsigned h : movehist) left += h;
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(transfull(), 0);
  EXPECT_EQ(board.h.transindex, before.transindex);
  EXPECT_EQ(board.h.boardhash, before.boardhash);
  clocksource = std::time;
}

// A knight that can take a queen, a rook or a knight: three lines at every
// depth, best first, each with the score that the move searched alone gets
// (a bound of the window would lie far from it).
TEST(UciMultiPv, TheBestMovesBestFirstAtEveryDepth) {
  constexpr const char* FORK = "position fen 7k/8/8/1n6/4r3/2N5/q7/7K w - - 0 1";
  clocksource = frozen;
  ucisetup();
  const std::vector<std::string> got = replies(
      {"ucinewgame", "setoption name MultiPV value 3", FORK, "go depth 3", "setoption name MultiPV value 1"});
  std::vector<std::string> lines;
  for (const std::string& l : got)
    if (!field(l, "score").empty()) lines.push_back(l);
  ASSERT_EQ(lines.size(), 9u) << joined(got);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(field(lines[i], "depth"), std::to_string(i / 3 + 1)) << joined(got);
    EXPECT_EQ(field(lines[i], "multipv"), std::to_string(i % 3 + 1)) << joined(got);
    if (i % 3 == 0) {
      EXPECT_EQ(field(lines[i], "pv"), "c3a2") << joined(got);
      continue;
    }
    EXPECT_NE(field(lines[i], "pv"), field(lines[i - 1], "pv")) << joined(got);
    EXPECT_LE(std::atoi(field(lines[i], "cp").c_str()), std::atoi(field(lines[i - 1], "cp").c_str()))
        << joined(got);
  }
  // The ponder move is line 1's reply.
  const std::vector<std::string> top = words(lines[6]);
  const auto pv = std::find(top.begin(), top.end(), "pv");
  ASSERT_TRUE(top.end() - pv >= 3) << lines[6];
  EXPECT_EQ(got.back(), "bestmove c3a2 ponder " + pv[2]) << joined(got);
  for (std::size_t i = 6; i < 9; ++i) {
    const std::vector<std::string> alone =
        replies({"ucinewgame", FORK, "go depth 3 searchmoves " + field(lines[i], "pv")});
    std::string last;
    for (const std::string& l : alone)
      if (!field(l, "score").empty()) last = l;
    EXPECT_NEAR(std::atoi(field(last, "cp").c_str()), std::atoi(field(lines[i], "cp").c_str()), 30)
        << lines[i] << "\n" << joined(alone);
  }
  clocksource = std::time;

  // More lines asked than there are moves: one a move.
  const std::vector<std::string> few =
      replies({"setoption name MultiPV value 64", "position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1",
               "go depth 2", "setoption name MultiPV value 1"});
  EXPECT_EQ(field(few[0], "multipv"), "1") << joined(few);
  EXPECT_EQ(field(few[0], "pv"), "h1g2") << joined(few);
  EXPECT_EQ(field(few[1], "depth"), "2") << joined(few);
}

TEST(UciEdges, FinishedGamesAnswerAtOnce) {
  ucisetup();
  replies({"ucinewgame"});
  std::string game = "position startpos moves";
  for (int i = 0; i < MAXGAMEPLY / 4; ++i) game += " g1f3 g8f6 f3g1 f6g8";
  const struct {
    std::string position;
    std::vector<std::string> want;
  } cases[] = {
      {"position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", {"info depth 0 score mate 0", "bestmove 0000"}},
      {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {"info depth 0 score cp 0", "bestmove 0000"}},
      {game, {"info string the game is over by its length: 2048 half-moves", "bestmove 0000"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joined(replies({c.position, "go depth 3"})), joined(c.want)) << c.position;
  // One half-move before the limit there is still a move to play, and the
  // game takes it.
  const std::string lastbut = game.substr(0, game.size() - 5);
  const std::vector<std::string> before = replies({lastbut, "go depth 1"});
  const std::vector<std::string> w = words(before.back());
  ASSERT_TRUE(w.size() >= 2 && w[0] == "bestmove" && w[1] != "0000") << joined(before);
  EXPECT_EQ(joined(replies({lastbut + " " + w[1]})), "");
}

// Input that a GUI or a script might send, and the program's answer: an error
// that shows control bytes as text, and a search that ends by itself.
TEST(UciEdges, HostileInputGetsAnErrorAndABoundedSearch) {
  ucisetup();
  replies({"ucinewgame"});
  const struct {
    const char* command;
    const char* reply;  // a line that must come, "" for none
    long long maxms;    // -1: no search
  } cases[] = {
      {"go wtime -5 btime -5", "", 300},
      {"go wtime 0 btime 0", "", 300},
      {"go btime 60000", "info string error: go has a clock for the other side only", 1500},
      {"go depth 3x", "info string error: go depth needs a positive number", 1500},
      {"go depth", "info string error: go depth needs a positive number", 1500},
      {"go movetime -100", "info string error: go movetime needs a positive number", 1500},
      {"go nodes 0", "info string error: go nodes needs a positive number", 1500},
      {"go wtime x btime x", "info string error: go wtime needs a number", 1500},
      {"go sometime\x01", "info string error: unknown go parameter: sometime\\x01", 1500},
      {"go depth 2 searchmoves e2e5 a2a3", "info string error: searchmoves: illegal move: e2e5", 1500},
      {"foo\rbestmove a1a1", "info string unknown command: foo\\x0dbestmove a1a1", -1},
      {"position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1\x07",
       "info string error: bad FEN (each side needs exactly one king): 4k3/8/8/8/8/8/8/3KK3 w - - 0 1\\x07", -1},
      {"position startpos moves e2e4 e7e5\x1b", "info string error: illegal move: e7e5\\x1b", -1},
  };
  for (const auto& c : cases) {
    replies({"position startpos"});
    const Clock::time_point start = Clock::now();
    const std::vector<std::string> got = replies({c.command});
    const long long took = msince(start);
    const std::string all = joined(got);
    if (*c.reply) {
      EXPECT_NE(all.find(std::string(c.reply) + "\n"), std::string::npos) << c.command << "\n" << all;
    }
    for (const std::string& l : got)
      for (char ch : l) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << c.command;
    if (c.maxms < 0) {
      for (const std::string& l : got) EXPECT_FALSE(startswith(l, "bestmove")) << c.command;
      continue;
    }
    EXPECT_LE(took, c.maxms) << c.command;
    ASSERT_FALSE(got.empty()) << c.command;
    const std::vector<std::string> w = words(got.back());
    ASSERT_EQ(w.size() >= 2 && w[0] == "bestmove", true) << c.command << "\n" << all;
    EXPECT_TRUE(legalin("startpos", "", w[1])) << c.command << "\n" << all;
  }
  EXPECT_EQ(replies({"position startpos", "go depth 2 searchmoves e2e5 a2a3"}).back().substr(0, 13),
            "bestmove a2a3");
}

// A re-search after a failed window: its first line says which bound it is.
TEST(UciSearch, AFailedWindowIsMarkedAsABound) {
  clocksource = frozen;
  ucisetup();
  const std::vector<std::string> got =
      replies({"ucinewgame", "position fen 2r3k1/pp3ppp/8/3N4/8/8/PPP2PPP/4R1K1 w - - 0 1", "go depth 6"});
  clocksource = std::time;
  int bounds = 0;
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    const std::vector<std::string> w = words(got[i]);
    const bool lower = std::find(w.begin(), w.end(), "lowerbound") != w.end();
    const bool upper = std::find(w.begin(), w.end(), "upperbound") != w.end();
    if (!lower && !upper) continue;
    ++bounds;
    // The same depth again, searched in the wider window.
    EXPECT_EQ(field(got[i + 1], "depth"), field(got[i], "depth")) << joined(got);
    EXPECT_FALSE(field(got[i + 1], "score").empty()) << joined(got);
  }
  EXPECT_GT(bounds, 0) << joined(got);
}

// Under a real clock: the move being searched once a second has gone, the
// nodes, time and hashfull at least once a second, a last line with all the
// search cost; and the end of input ends a long search at once.
TEST(UciSession, ProgressWhileItThinksAndTheEndOfInput) {
  Gui g;
  handshake(g);
  g.send("setoption name Search value Classic");  // the pace of the documented search
  g.send("position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8");
  const Clock::time_point start = Clock::now();
  g.send("go infinite");
  long long lastat = 0, widest = 0;
  bool stopped = false;
  std::vector<std::string> got;
  for (;;) {
    const bool waiting = stopped;  // for bestmove, after stop
    const std::string l = g.line(waiting ? 5000 : 100);
    const long long at = msince(start);
    if (!stopped && at >= 3000) {
      g.send("stop");
      stopped = true;
    }
    if (l == "<timeout>" && !waiting) continue;
    if (l == "<timeout>" || l == "<eof>") break;
    got.push_back(l);
    if (lastat > 0 && at - lastat > widest) widest = at - lastat;
    if (at > 1100) lastat = at;
    if (startswith(l, "bestmove")) break;
  }
  const std::string all = joined(got);
  ASSERT_TRUE(startswith(got.back(), "bestmove")) << all;
  int currmoves = 0, progress = 0;
  long long most = 0;
  for (const std::string& l : got) {
    if (!field(l, "currmove").empty()) {
      ++currmoves;
      EXPECT_GE(std::atoi(field(l, "currmovenumber").c_str()), 1) << l;
    }
    if (!field(l, "hashfull").empty()) ++progress;
    most = std::max(most, std::atoll(field(l, "nodes").c_str()));
  }
  EXPECT_GT(currmoves, 0) << all;
  EXPECT_GT(progress, 1) << all;
  EXPECT_LT(widest, 1300) << all;
  const std::string& final = got[got.size() - 2];
  EXPECT_FALSE(field(final, "hashfull").empty()) << all;
  EXPECT_EQ(std::atoll(field(final, "nodes").c_str()), most) << all;
  EXPECT_GE(std::atoll(field(final, "time").c_str()), 2900) << all;

  // A long search, and the GUI goes away: the answer comes at once, and the
  // program ends.
  for (const char* go : {"go depth 25", "go wtime 600000 btime 600000"}) {
    Gui h;
    handshake(h);
    h.send("position startpos moves e2e4");
    h.send(go);
    usleep(200000);
    const Clock::time_point closed = Clock::now();
    h.closeinput();
    const Search s = bestmove(h, 5000);
    EXPECT_LT(msince(closed), 500) << go << "\n" << h.seen();
    EXPECT_TRUE(legalin("startpos", "e2e4", s.best)) << h.seen();
    EXPECT_EQ(h.status(), 0) << go;
  }
}

}  // namespace
