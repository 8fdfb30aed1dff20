// What a front end needs of the xboard mode beyond playing: the console
// reader's line pieces, setboard, input read during a search, analysis mode,
// post and nopost, thinking times in centiseconds, and pondering.
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/lines.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "frontend/strength.h"
#include "search/search.h"
#include "shimpreload.h"

namespace {

int sq(const char* name) { return (name[0] - 'a') + 16 * (name[1] - '1'); }

using Clock = std::chrono::steady_clock;
double msince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// ---- the console reader against fgets ----------------------------------------------

// Standard input of this process reads the text (and then its end) while it lives.
class InputFrom {
 public:
  explicit InputFrom(const std::string& text) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(p[1]);
    saved_ = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    resetinput();
    setwholelines(false);
  }
  InputFrom(const InputFrom&) = delete;
  InputFrom& operator=(const InputFrom&) = delete;
  ~InputFrom() {
    dup2(saved_, 0);
    close(saved_);
    resetinput();
  }

 private:
  int saved_ = -1;
};

std::vector<std::string> fgetspieces(const std::string& text) {
  std::vector<std::string> out;
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (text.empty()) f = std::tmpfile();
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) out.emplace_back(line);
  std::fclose(f);
  return out;
}

std::vector<std::string> readerpieces(const std::string& text) {
  InputFrom in(text);
  std::vector<std::string> out;
  char line[256];
  while (readpiece(line, sizeof line)) out.emplace_back(line);
  return out;
}

TEST(ConsoleReader, PiecesAreTheOnesFgetsReads) {
  const std::string nul = std::string("e2e4") + '\0' + "xx\nping 1\n";
  const std::string cases[] = {
      "",
      "e2e4\n",
      "\n\n\ne2e4\n",                              // blank lines
      "   \n \t \nping 2\n",                       // lines of blanks
      std::string(254, 'a') + "\nb\n",            // 255 with the newline: one piece
      std::string(255, 'a') + "\nb\n",            // 256: the newline is a piece of its own
      std::string(256, 'a') + "\nb\n",
      std::string(600, 'x') + "\n",               // three pieces
      "ping 3\ne2e4",                              // end of input inside a line
      std::string(300, 'y'),                       // ... and a long one
      "sd 2\r\ngo\r\n",                            // carriage returns stay in the piece
      nul,                                         // a NUL byte ends the string, as with fgets
  };
  for (const std::string& text : cases)
    EXPECT_EQ(readerpieces(text), fgetspieces(text)) << text.substr(0, 40);
}

// ---- setboard inside the interpreter ---------------------------------------------

// The interpreter's turn over these lines in xboard mode; what it returned.
Move interpret(const std::string& lines, int colour, std::string* out = nullptr) {
  InputFrom in(lines);
  xboard = 1;
  Move m;
  {
    StdoutCapture c;
    m = playermove(colour);
    if (out) *out = c.text();
  }
  xboard = 0;
  return m;
}

TEST(Setboard, LoadsPublishedPositionsWithTheirRightsAndSideToMove) {
  // Perft counts of the usual published tables, and one with an en-passant
  // capture on the board (counted by an independent engine).
  const struct {
    const char* fen;
    int side, depth;
    std::uint64_t nodes;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", WHITE, 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", WHITE, 4, 43238},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", WHITE, 3, 9467},
      {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", BLACK, 3, 9467},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", WHITE, 3, 62379},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", WHITE, 3, 21637},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    startgame();
    const Move m = interpret(std::string("setboard ") + c.fen + "\ngo\n", WHITE);
    EXPECT_EQ(m.from, -2);
    EXPECT_EQ(player, c.side);
    EXPECT_EQ(perft(player, c.depth), c.nodes);
  }
  // The halfmove clock is the fifty-move count.
  startgame();
  interpret("setboard 7k/8/8/8/8/8/R7/7K w - - 37 80\ngo\n", WHITE);
  EXPECT_EQ(board.h.ply - board.h.fiftybase, 37);
}

TEST(Setboard, TheTurnTakesTheMovesOfTheNewSide) {
  // Set up with black to move during white's turn: a black move is the
  // answer, and a white one is no move at all.
  startgame();
  const Move m = interpret("setboard 4k3/3p4/8/8/8/8/8/4K3 b - - 0 1\ne1e2\nd7d5\n", WHITE);
  EXPECT_EQ(m.from, sq("d7"));
  EXPECT_EQ(m.to, sq("d5"));
  EXPECT_EQ(player, BLACK);
}

TEST(Setboard, RefusalKeepsTheGame) {
  // The refusal quotes the FEN as sent (a front end looks for the one it
  // sent), control bytes shown.
  const struct {
    const char* fen;
    const char* answer;
  } refused[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", "Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1"},  // no kings
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",  // the side not to move in check
       "Illegal position: 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  \t",  // cut short
       "Illegal position: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
      {"8/8/8/8/8/8/8/8\x01w - - 0 1", "Illegal position: 8/8/8/8/8/8/8/8\\x01w - - 0 1"},
      {"", "Illegal position"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.fen);
    startgame();
    int side = WHITE;
    ASSERT_TRUE(playline("e2e4", &side));
    const Header before = board.h;
    std::string out;
    const Move m = interpret(std::string("setboard ") + c.fen + "\ne7e5\n", BLACK, &out);
    EXPECT_NE(out.find(std::string("\ntellusererror ") + c.answer + "\n"), std::string::npos) << out;
    EXPECT_EQ(m.from, sq("e7"));  // black's move in the game as it was
    EXPECT_EQ(board.h.transindex, before.transindex);
    EXPECT_EQ(board.h.ply, before.ply);
    EXPECT_EQ(player, WHITE);  // untouched: the game loop's, not the set-up's
  }
}

// ---- the real program --------------------------------------------------------------

// The program on pipes, driven line by line on a real clock (or under the
// clock shim with its frozen clocks, where stated).
class Program {
 public:
  explicit Program(bool shim = false) {
    int in[2], back[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(back), 0);
    const std::string preload = shimpreload();
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(back[1], 1);
      close(in[1]);
      close(back[0]);
      if (shim) setenv("LD_PRELOAD", preload.c_str(), 1);
      alarm(120);
      execl(QCHESS_BINARY, QCHESS_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(back[1]);
    to_ = in[1];
    from_ = back[0];
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    close(from_);
  }

  void send(const std::string& text) {
    EXPECT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeinput() {
    close(to_);
    to_ = -1;
  }

  // Reads until the output from offset at on contains what; its offset, or
  // npos after ms milliseconds.
  std::size_t waitfor(const std::string& what, double ms, std::size_t at = 0) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      const std::size_t found = out.find(what, at);
      if (found != std::string::npos) return found;
      const double left = ms - msince(start);
      if (left <= 0 || !readsome(static_cast<int>(left) + 1)) return std::string::npos;
    }
  }

  // As waitfor, and then for the end of the line found (a line can come in
  // several writes).
  std::size_t waitline(const std::string& what, double ms, std::size_t at = 0) {
    const std::size_t found = waitfor(what, ms, at);
    if (found == std::string::npos) return found;
    return waitfor("\n", ms, found + what.size()) == std::string::npos ? std::string::npos : found;
  }

  // The exit status once the program has ended, -1 if it runs after ms.
  int exitstatus(double ms) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (readsome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (msince(start) > ms) return -1;
      readsome(5);
    }
  }

  std::string out;

 private:
  bool readsome(int ms) {
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return ms > 0;  // nothing yet: keep waiting while there is time
    char buf[8192];
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// The lines of text from offset at on.
std::vector<std::string> linesof(const std::string& text, std::size_t at = 0) {
  std::vector<std::string> v;
  while (at < text.size()) {
    const std::size_t e = text.find('\n', at);
    if (e == std::string::npos) break;
    v.push_back(text.substr(at, e - at));
    at = e + 1;
  }
  return v;
}

// A thinking line: depth, score, time, nodes, then the moves.
bool thinking(const std::string& l) {
  int d, s;
  long long t, n;
  char c;
  return std::sscanf(l.c_str(), "%d %d %lld %lld %c", &d, &s, &t, &n, &c) == 5;
}

TEST(Setboard, ThroughThePipe) {
  // The clock shim freezes the keys; undo stops at the set-up position; the
  // fifty-move count from the FEN makes the next quiet move a claimed draw.
  Program p(true);
  p.send("xboard\nprotover 2\nforce\nsetboard 7k/8/8/8/8/8/R7/7K w - - 98 80\na2a3\n"
         "undo\nundo\nlist\na2a4\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("Claim"), std::string::npos) << p.out;  // 99 half-moves
  EXPECT_NE(p.out.find(" a2a8 "), std::string::npos) << p.out;  // white's list: undone
  p.send("h8g8\nping 2\n");
  ASSERT_NE(p.waitfor("pong 2\n", 20000), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("\n1/2-1/2 {50 move rule}\n"), std::string::npos) << p.out;
  p.send("quit\n");
  EXPECT_EQ(p.exitstatus(20000), 0);
}

// A position without a move, however it is set up, is a finished game: its
// verdict comes at once and again at go, nothing is searched, nothing resigned.
TEST(Setboard, MateAndStalemateSetUpAreFinishedGames) {
  const std::string head = "Quorlen Chess 2.6g by Ardwen\n\nQchess: enter move >\nfeature done=0\n\n";
  const struct {
    const char* setup;  // after xboard
    const char* verdict;
  } cases[] = {
      {"setboard k7/8/1Q6/8/8/8/8/7K b - - 0 1\n", "1/2-1/2 {Stalemate}\n"},
      {"setboard k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\n", "1-0 {White mates}\n"},
      {"setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n", "1/2-1/2 {Stalemate}\n"},
      {"black\nedit\n#\nKh1\nQb6\nc\nKa8\n.\n", "1/2-1/2 {Stalemate}\n"},
      {"force\nblack\nedit\n#\nKb6\nQb7\nc\nKa8\n.\n", "1-0 {White mates}\n"},
      {"setboard K7/1q6/1k6/8/8/8/8/8 w - - 0 1\n", "0-1 {Black mates}\n"},
  };
  for (const auto& c : cases) {
    Program p;
    p.send(std::string("xboard\n") + c.setup + "go\ngo\ngo\ngo\nping 1\n");
    ASSERT_NE(p.waitfor("pong 1\n\n", 20000), std::string::npos) << p.out;
    const std::size_t setuplines = linesof(c.setup).size();
    std::string want = head + std::string(setuplines - 1, '\n') + c.verdict + "\n";
    for (int i = 0; i < 4; ++i) want += std::string(c.verdict) + "\n";
    EXPECT_EQ(p.out, want + "pong 1\n\n") << c.setup;
  }

  // At the console the same, after the board the computer's turn shows.
  Program q;
  q.send("setboard k7/8/1Q6/8/8/8/8/7K b - - 0 1\ngo\nping 1\n");
  ASSERT_NE(q.waitfor("pong 1\nQchess: enter move >\n", 20000), std::string::npos) << q.out;
  const std::string prompt = "Qchess: enter move >\n";
  const std::string start = "Quorlen Chess 2.6g by Ardwen\n\n" + prompt + "Draw\n" + prompt + "Move No:";
  const std::string end = "-\nDraw\n" + prompt + "pong 1\n" + prompt;
  EXPECT_EQ(q.out.substr(0, start.size()), start) << q.out;
  ASSERT_GE(q.out.size(), end.size());
  EXPECT_EQ(q.out.substr(q.out.size() - end.size()), end) << q.out;
  EXPECT_EQ(q.out.find("resign"), std::string::npos) << q.out;
  EXPECT_EQ(q.out.find("Exit move"), std::string::npos) << q.out;
}

// ---- input during a search -------------------------------------------------------

// Milliseconds from a line sent 300 ms into a search without a limit to what
// it must bring about: the move for ?, the end of the program for quit.
double stoplatency(const std::string& line, std::string* out = nullptr) {
  Program p;
  p.send("xboard\nprotover 2\nsd 30\nping 7\n");
  if (p.waitfor("pong 7\n", 20000) == std::string::npos) return -1;
  p.send("go\n");
  if (p.waitfor("\n3 ", 20000) == std::string::npos) return -1;  // thinking
  usleep(300000);
  const Clock::time_point sent = Clock::now();
  p.send(line);
  double took = -1;
  if (line == "quit\n") {
    if (p.exitstatus(20000) == 0) took = msince(sent);
  } else if (p.waitfor("\nmove ", 20000) != std::string::npos) {
    took = msince(sent);
    p.send("ping 8\n");
    p.waitfor("pong 8\n", 20000);
  }
  if (out) *out = p.out;
  return took;
}

TEST(DuringASearch, QuitAndMoveNowActAtOncePingWaitsForTheMove) {
  // The figures of a few tries (QCHESS_STOP_TRIES asks for more); the bound
  // only tells a stop from a search left to run for minutes.
  const char* wanted = std::getenv("QCHESS_STOP_TRIES");
  const int tries = wanted != nullptr ? std::atoi(wanted) : 3;
  for (const std::string line : {"quit\n", "?\n"}) {
    std::vector<double> ms;
    for (int i = 0; i < tries; ++i) {
      std::string out;
      const double took = stoplatency(line, &out);
      ASSERT_GE(took, 0) << line << out;
      EXPECT_LT(took, 2000) << line;
      ms.push_back(took);
      if (line == "?\n") {
        // A move of the search cut short, then the statistics; the pong of
        // the ping sent after it.
        EXPECT_EQ(out.find("resign"), std::string::npos) << out;
        EXPECT_LT(out.find("\nmove "), out.find("pong 8\n")) << out;
      }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, maximum %.1f ms over %d tries\n", line == "?\n" ? "?" : "quit",
                ms[ms.size() / 2], ms.back(), tries);
  }
  // A ping during the search is answered after the move, not before.
  Program p;
  p.send("xboard\nprotover 2\nsd 30\ngo\n");
  ASSERT_NE(p.waitfor("\n3 ", 20000), std::string::npos) << p.out;
  p.send("ping 9\n?\n");
  const std::size_t pong = p.waitfor("pong 9\n", 20000);
  ASSERT_NE(pong, std::string::npos) << p.out;
  EXPECT_LT(p.out.find("\nmove "), pong) << p.out;
}

// ---- analysis mode ------------------------------------------------------------------

TEST(Analysis, ThinksUntilTheFrontEndChangesThePosition) {
  Program p;
  p.send("xboard\nprotover 2\nforce\npost\nanalyze\n");
  const std::size_t first = p.waitfor("\n5 ", 20000);
  ASSERT_NE(first, std::string::npos) << p.out;
  p.send(".\n");
  std::size_t at = p.waitline("stat01: ", 20000);
  ASSERT_NE(at, std::string::npos) << p.out;
  long long cs, nodes;
  int depth, left, total;
  ASSERT_EQ(std::sscanf(p.out.c_str() + at, "stat01: %lld %lld %d %d %d", &cs, &nodes, &depth, &left,
                        &total),
            5)
      << p.out.substr(at, 80);
  EXPECT_GE(depth, 5);
  EXPECT_EQ(total, 20);
  EXPECT_GE(left, 0);
  EXPECT_LE(left, total);
  EXPECT_GT(nodes, 0);

  // A move changes the position: the analysis starts again, for black.
  p.send("e2e4\n");
  at = p.waitline("\n1 ", 20000, at);
  ASSERT_NE(at, std::string::npos) << p.out;
  char move[8] = {};
  std::sscanf(p.out.c_str() + at + 1, "%*d %*d %*d %*d %7s", move);
  EXPECT_TRUE(move[1] == '7' || move[1] == '8') << p.out.substr(at, 80);

  // Undo and setboard too; nopost silences the thinking lines.
  const std::string mateinone = "setboard 4k3/8/4K3/8/8/8/8/R7 w - - 0 1\n";
  p.send("undo\n" + mateinone);
  at = p.waitfor(" a1a8 ", 20000, at);
  ASSERT_NE(at, std::string::npos) << p.out;
  p.send("nopost\nsetboard r3k3/8/8/8/8/8/8/4K3 b q - 0 1\nping 3\n");
  at = p.waitfor("pong 3\n", 20000, at);
  ASSERT_NE(at, std::string::npos) << p.out;
  usleep(200000);
  p.send("post\nping 4\n");
  const std::size_t back = p.waitfor("pong 4\n", 20000, at);
  ASSERT_NE(back, std::string::npos) << p.out;
  for (const std::string& l : linesof(p.out.substr(0, back), at)) EXPECT_FALSE(thinking(l)) << l;

  // A mate found ends the search; the program then waits, and answers, but
  // no longer . (nothing is being searched: xboard would show a stale row).
  p.send(mateinone);
  const std::size_t ended = p.waitfor("Exit move = ", 20000, back);
  ASSERT_NE(ended, std::string::npos) << p.out;
  usleep(200000);
  p.send(".\nexit\nping 5\n");
  at = p.waitfor("pong 5\n", 20000, ended);
  ASSERT_NE(at, std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("stat01: ", ended), std::string::npos) << p.out.substr(ended);

  // Nothing was played, claimed or resigned; the program is still in force
  // mode and ends on quit.
  for (const char* never : {"\nmove ", "resign", "Claim", "Draw", "mates"})
    EXPECT_EQ(p.out.find(never), std::string::npos) << never << "\n" << p.out;
  p.send("quit\n");
  EXPECT_EQ(p.exitstatus(20000), 0);
}

TEST(Analysis, NoMoveToSearchAndTheEndOfInput) {
  // A mated side has nothing to analyse: stat01 says so, and the program
  // waits for the next line; the end of the input ends it.
  Program p;
  p.send("xboard\nforce\nsetboard R3k3/8/4K3/8/8/8/8/8 b - - 0 1\nanalyze\n.\nping 9\n");
  ASSERT_NE(p.waitfor("pong 9\n", 20000), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("stat01"), std::string::npos) << p.out;
  p.send("setboard 4k3/8/4K3/8/8/8/8/R7 w - - 0 1\n");
  ASSERT_NE(p.waitfor(" a1a8 ", 20000), std::string::npos) << p.out;
  p.closeinput();
  EXPECT_EQ(p.exitstatus(20000), 0);

  // Lines that came before the end are still carried out.
  Program q;
  q.send("xboard\nforce\nanalyze\nexit\nsd 2\ngo\n");
  q.closeinput();
  EXPECT_EQ(q.exitstatus(20000), 0);
  EXPECT_NE(q.out.find("\nmove "), std::string::npos) << q.out;
}

// ---- post, nopost and the time field ------------------------------------------------

std::string withoutthinking(const std::string& text) {
  std::string s;
  for (const std::string& l : linesof(text))
    if (!thinking(l)) s += l + "\n";
  return s;
}

TEST(Post, NopostSilencesOnlyTheThinkingLines) {
  // Under the frozen clocks both runs search alike.
  const std::string game = "protover 2\nsd 3\ngo\nping 1\n";
  Program posted(true), quiet(true);
  posted.send("xboard\n" + game);
  quiet.send("xboard\nnopost\n" + game + "post\nundo\ngo\nping 2\n");
  ASSERT_NE(posted.waitfor("pong 1\n", 20000), std::string::npos);
  ASSERT_NE(quiet.waitfor("pong 2\n", 20000), std::string::npos);
  const std::string one = posted.out.substr(0, posted.out.find("pong 1\n"));
  // nopost: the same without the thinking lines (and with the prompt of
  // nopost); the closing line and the statistics stay.
  std::string want = withoutthinking(one);
  ASSERT_NE(want, one);
  const std::string handshake = "feature done=0\n";
  want.insert(want.find(handshake) + handshake.size(), "\n");
  const std::size_t after = quiet.out.find("pong 1\n");
  EXPECT_EQ(quiet.out.substr(0, after), want);
  EXPECT_NE(want.find("Exit move = "), std::string::npos);
  EXPECT_NE(want.find("Nodes = "), std::string::npos);
  // post brings them back.
  EXPECT_NE(quiet.out.substr(after), withoutthinking(quiet.out.substr(after)));
}

std::int64_t fakems = 0;

TEST(Post, XboardTimesInCentisecondsTheConsoleInSeconds) {
  // The steady clock moves 250 ms at every reading (the search reads it at
  // its start, after each of the 20 root moves and for every line), the
  // seconds clock not at all.
  const auto realms = msclocksource;
  msclocksource = [] { return fakems += 250; };
  clocksource = [](std::time_t* t) {
    if (t) *t = 1000000000;
    return std::time_t{1000000000};
  };
  for (const int mode : {1, 0}) {
    startgame();
    player = compplayer = WHITE;
    maxdepth = 2;
    xboard = mode;
    SearchRequest q;
    q.side = WHITE;
    q.depth = maxdepth;
    q.print = disppv != 0;
    q.resign = do_resign != 0;
    std::string out;
    {
      StdoutCapture c;
      computersearch(q, true);
      out = c.text();
    }
    xboard = 0;
    std::vector<long long> times;
    for (const std::string& l : linesof(out)) {
      long long t;
      if (thinking(l) && std::sscanf(l.c_str(), "%*d %*d %lld", &t) == 1) times.push_back(t);
    }
    const std::vector<long long> want = mode ? std::vector<long long>{525, 1050} : std::vector<long long>{0, 0};
    EXPECT_EQ(times, want) << out;
  }
  clocksource = std::time;
  msclocksource = realms;
}

// ---- pondering ----------------------------------------------------------------------

// The word after "move " at offset at of the output.
std::string movefrom(const std::string& out, std::size_t at) {
  const std::size_t from = at + std::string("\nmove ").size();
  return out.substr(from, out.find('\n', from) - from);
}

// The second move of the last thinking line before offset at: the reply
// the computer expects.
std::string predictedreply(const std::string& out, std::size_t at) {
  std::string reply;
  for (const std::string& l : linesof(out.substr(0, at))) {
    char first[8], second[8];
    if (thinking(l) && std::sscanf(l.c_str(), "%*d %*d %*d %*d %7s %7s", first, second) == 2)
      reply = second;
  }
  return reply;
}

// The legal moves of the side to move after the moves from the start (or
// in the position), sorted.
std::vector<std::string> legalafter(const std::string& moves, const char* fen = nullptr) {
  initboard();
  int side = WHITE;
  if (fen != nullptr) {
    EXPECT_TRUE(loadfen(fen, &side)) << fen;
  }
  EXPECT_TRUE(playline(moves.c_str(), &side)) << moves;
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  std::vector<std::string> v;
  for (int i = 0; i <= list.last; ++i) {
    char m[6];
    movetext(list.moves[i], m);
    v.emplace_back(m, 4);
  }
  std::sort(v.begin(), v.end());
  return v;
}

bool among(const std::vector<std::string>& moves, const std::string& m) {
  return std::find(moves.begin(), moves.end(), m.substr(0, 4)) != moves.end();
}

// The moves of the first line of list's output from offset at, sorted.
std::vector<std::string> listed(const std::string& out, std::size_t at) {
  for (const std::string& l : linesof(out, at)) {
    std::vector<std::string> v;
    char m[8];
    int n = 0;
    for (const char* p = l.c_str(); std::sscanf(p, "%7s%n", m, &n) == 1; p += n) v.emplace_back(m);
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](const std::string& w) { return w.size() == 4; }))
      continue;
    std::sort(v.begin(), v.end());
    return v;
  }
  return {};
}

// Milliseconds from the line sent to the move it brings, npos-like -1 on none.
double replytime(Program& p, const std::string& line, std::string& reply) {
  const std::size_t at = p.out.size();
  const Clock::time_point sent = Clock::now();
  p.send(line);
  const std::size_t found = p.waitline("\nmove ", 60000, at);
  if (found == std::string::npos) return -1;
  reply = movefrom(p.out, found);
  return msince(sent);
}

TEST(Pondering, AHitAnswersSoonerThanAColdSearchAMissSearchesAfresh) {
  // Six plies a move: the ponder search has the depth done or nearly so
  // when the predicted move comes, a cold search starts from nothing.
  const std::string start = "xboard\nprotover 2\nnew\nhard\nsd 6\npost\n";
  Program p;
  p.send(start + "e2e4\n");
  std::size_t at = p.waitline("\nmove ", 60000);
  ASSERT_NE(at, std::string::npos) << p.out;
  const std::string first = movefrom(p.out, at);
  const std::string expected = predictedreply(p.out, at);
  ASSERT_FALSE(expected.empty()) << p.out;
  const std::size_t stats = p.waitline("Nodes per second", 20000, at);
  ASSERT_NE(stats, std::string::npos) << p.out;
  // While it ponders (post is on) its thinking lines show the expected reply first.
  // It gets as far as its depth while the opponent thinks.
  const std::size_t pondered = p.waitline("\n6 ", 20000, stats);
  ASSERT_NE(pondered, std::string::npos) << p.out.substr(stats);
  for (const std::string& l : linesof(p.out, p.out.find('\n', stats) + 1)) {
    ASSERT_TRUE(thinking(l)) << l;
    char lead[8] = {};
    std::sscanf(l.c_str(), "%*d %*d %*d %*d %7s", lead);
    EXPECT_EQ(lead, expected) << l;
  }
  std::string answer;
  const double hit = replytime(p, "time 6000\notim 6000\n" + expected + "\n", answer);
  ASSERT_GE(hit, 0) << p.out;
  EXPECT_TRUE(among(legalafter("e2e4 " + first + " " + expected), answer)) << answer;

  Program cold;
  cold.send("xboard\nprotover 2\nnew\nsd 6\npost\nforce\ne2e4\n" + first + "\n" + expected + "\n");
  std::string coldanswer;
  const double search = replytime(cold, "go\n", coldanswer);
  ASSERT_GE(search, 0) << cold.out;
  EXPECT_LT(hit, search) << p.out;
  std::printf("hit answered in %.1f ms, the same position cold in %.1f ms\n", hit, search);

  // A miss: the other move is answered by a search of its own, from depth 1,
  // with a move legal after it.
  Program q;
  q.send(start + "e2e4\n");
  at = q.waitline("\nmove ", 60000);
  ASSERT_NE(at, std::string::npos) << q.out;
  const std::string reply = movefrom(q.out, at);
  const std::string other = predictedreply(q.out, at) == "d2d4" ? "g1f3" : "d2d4";
  const std::size_t sent = q.waitline("Nodes per second", 20000, at);
  ASSERT_NE(sent, std::string::npos) << q.out;
  usleep(300000);
  const std::string ponderedon = predictedreply(q.out, at);
  const double miss = replytime(q, other + "\n", answer);
  ASSERT_GE(miss, 0) << q.out;
  // The ponder search's lines begin with the move it expected; the miss's own
  // search begins afresh.
  std::vector<std::string> after = linesof(q.out, q.out.find('\n', sent) + 1);
  after.erase(std::remove_if(after.begin(), after.end(),
                             [&](const std::string& l) {
                               char lead[8] = {};
                               std::sscanf(l.c_str(), "%*d %*d %*d %*d %7s", lead);
                               return !thinking(l) || ponderedon == lead;
                             }),
              after.end());
  ASSERT_FALSE(after.empty()) << q.out.substr(sent);
  EXPECT_EQ(after[0].rfind("1 ", 0), 0u) << q.out.substr(sent);
  EXPECT_TRUE(among(legalafter("e2e4 " + reply + " " + other), answer)) << answer;
  q.send("quit\n");
  EXPECT_EQ(q.exitstatus(20000), 0);
}

struct PonderStop {
  std::string line;
  std::string list;  // what list shows after it ("" for quit)
};

TEST(Pondering, CommandsEndThePonderSearchAndAreCarriedOut) {
  // The computer answers e2e4 in a second and ponders without a limit; each
  // of these lines ends that search at once, the predicted reply taken back.
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  const std::vector<std::string> stops{"?",    "force",  "new",  "quit",          "setboard " + fen,
                                       "undo", "remove", "easy", "result 1-0 {x}"};
  for (const std::string& line : stops) {
    SCOPED_TRACE(line);
    Program p;
    p.send("xboard\nprotover 2\nnew\nhard\nst 1\ne2e4\n");
    const std::size_t moved = p.waitline("\nmove ", 60000);
    ASSERT_NE(moved, std::string::npos) << p.out;
    const std::string black = movefrom(p.out, moved);
    usleep(300000);
    const Clock::time_point sent = Clock::now();
    if (line == "quit") {
      p.send("quit\n");
      EXPECT_EQ(p.exitstatus(2000), 0);
      continue;
    }
    const std::size_t from = p.out.size();
    p.send(line + "\nlist\nping 5\n");
    ASSERT_NE(p.waitline("pong 5\n", 20000, from), std::string::npos) << p.out;
    EXPECT_LT(msince(sent), 2000);
    std::vector<std::string> want;
    if (line == "new" || line == "remove")
      want = legalafter("");
    else if (line == "undo")
      want = legalafter("e2e4");
    else if (line.rfind("setboard", 0) == 0)
      want = legalafter("", fen.c_str());
    else
      want = legalafter("e2e4 " + black);
    EXPECT_EQ(listed(p.out, from), want) << p.out.substr(from);
    EXPECT_EQ(p.out.find("move ", from), std::string::npos) << p.out.substr(from);
  }
}

}  // namespace

// ---- thinking lines in the protocol's units -----------------------------------------

namespace thinkingunits {

struct Line {
  int depth, score;
  long long nodes;
  std::vector<std::string> moves;
};

// The thinking lines of one search of the position to depth, under the frozen
// clocks: in xboard mode, or at the console (the documented line).
std::vector<Line> searchlines(const std::string& fen, int depth, bool xboardmode,
                              const std::string& before = "") {
  Program p(true);
  p.send((xboardmode ? "xboard\nprotover 2\npost\n" : "") + before + "setboard " + fen + "\nsd " +
         std::to_string(depth) + "\ngo\n");
  const std::size_t exit = p.waitline("Exit move = ", 60000);
  EXPECT_NE(exit, std::string::npos) << p.out;
  std::vector<Line> v;
  for (const std::string& l : linesof(p.out.substr(0, exit))) {
    if (!thinking(l)) continue;
    Line t{};
    char* end = nullptr;
    t.depth = static_cast<int>(std::strtol(l.c_str(), &end, 10));
    t.score = static_cast<int>(std::strtol(end, &end, 10));
    std::strtol(end, &end, 10);  // the time
    t.nodes = std::strtoll(end, &end, 10);
    for (char* w = std::strtok(end, " "); w != nullptr; w = std::strtok(nullptr, " "))
      t.moves.emplace_back(w);
    v.push_back(t);
  }
  return v;
}

// How many moves of the line are legal one after the other from the position,
// and whether they end in mate.
int legalmoves(const std::string& fen, const std::vector<std::string>& moves, bool* mates) {
  startgame();
  int side = WHITE;
  EXPECT_TRUE(loadfen(fen.c_str(), &side)) << fen;
  int n = 0;
  for (const std::string& m : moves) {
    if (!playline(m.c_str(), &side)) break;
    ++n;
  }
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  *mates = list.last < 0 && incheck(side, piecetable[side][0]);
  return n;
}

}  // namespace thinkingunits

TEST(Thinking, XboardShowsCentipawnsTheConsoleItsOwnScale) {
  // A pawn up: the same search in both modes, the score in xboard mode in
  // centipawns (a pawn of 100, where the search counts 125); the same line.
  using namespace thinkingunits;
  const std::string fen = "rnbqkbnr/ppppp1pp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const std::vector<Line> console = searchlines(fen, 5, false);
  const std::vector<Line> front = searchlines(fen, 5, true);
  ASSERT_EQ(console.size(), front.size());
  ASSERT_FALSE(front.empty());
  for (std::size_t i = 0; i < front.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(front[i].depth, console[i].depth);
    EXPECT_EQ(front[i].nodes, console[i].nodes);
    EXPECT_EQ(front[i].score, console[i].score * 100 / 125);
    EXPECT_EQ(front[i].moves, console[i].moves);
  }
  EXPECT_EQ(console.back().score, 115);
  EXPECT_EQ(front.back().score, 92);
}

TEST(Thinking, AMateShowsItsDistanceAndALegalLine) {
  // Mate in 3 (g2g3+ first): the documented line scores 10000 and carries a
  // move black cannot play; xboard is told 100000 + 3 with the probe's line,
  // legal to the mate. The side being mated hears -100000 - 2 after g2g3.
  using namespace thinkingunits;
  const std::string fen = "rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B4/PPP2PP1/R3K2R w KQ - 1 15";
  const std::vector<Line> console = searchlines(fen, 8, false);
  const std::vector<Line> front = searchlines(fen, 8, true);
  ASSERT_FALSE(console.empty());
  ASSERT_FALSE(front.empty());
  bool mates = false;
  EXPECT_EQ(console.back().score, 10000);
  EXPECT_LT(legalmoves(fen, console.back().moves, &mates),
            static_cast<int>(console.back().moves.size()));
  EXPECT_EQ(front.back().score, 100003);
  EXPECT_EQ(front.back().moves.size(), 5U);
  EXPECT_EQ(legalmoves(fen, front.back().moves, &mates), 5);
  EXPECT_TRUE(mates);

  const std::string after = "rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B2P1/PPP2P2/R3K2R b KQ - 0 15";
  const std::vector<Line> mated = searchlines(after, 6, true);
  ASSERT_FALSE(mated.empty());
  EXPECT_EQ(mated.back().score, -100002);
  EXPECT_EQ(legalmoves(after, mated.back().moves, &mates), 4);
  EXPECT_TRUE(mates);
}

TEST(Thinking, APromotionCarriesItsLetter) {
  using namespace thinkingunits;
  const std::vector<Line> front = searchlines("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", 3, true);
  ASSERT_FALSE(front.empty());
  ASSERT_FALSE(front.back().moves.empty());
  EXPECT_EQ(front.back().moves[0], "e7e8q");
}

TEST(Thinking, MultiPvPrintsTheBestLinesOfEachDepth) {
  using namespace thinkingunits;
  const std::vector<Line> front = searchlines(
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, true, "option MultiPV=3\n");
  ASSERT_EQ(front.size(), 12U);
  for (std::size_t i = 0; i < front.size(); i += 3) {
    SCOPED_TRACE(i);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(front[i + k].depth, static_cast<int>(i / 3 + 1));
    EXPECT_GE(front[i].score, front[i + 1].score);
    EXPECT_GE(front[i + 1].score, front[i + 2].score);
    EXPECT_NE(front[i].moves[0], front[i + 1].moves[0]);
    EXPECT_NE(front[i + 1].moves[0], front[i + 2].moves[0]);
    EXPECT_NE(front[i].moves[0], front[i + 2].moves[0]);
  }
}

// ---- options --------------------------------------------------------------------------

TEST(XboardOptions, OptionMemoryAndCoresSetTheTable) {
  // Answers are comment lines; a good value says nothing.
  Program p;
  p.send("xboard\nprotover 2\noption MultiPV=0\noption MultiPV=x\noption UCI_LimitStrength=2\n"
         "option Nonsense=1\noption Ponder=1\noption Clear Hash\noption multipv=2\nmemory 0\n"
         "memory 8\ncores 2\ncores 1\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000), std::string::npos) << p.out;
  std::vector<std::string> said;
  for (const std::string& l : linesof(p.out))
    if (l.rfind("# ", 0) == 0) said.push_back(l);
  const std::vector<std::string> want = {
      "# error: option MultiPV takes a number from 1 to 64",
      "# error: option MultiPV takes a number",
      "# error: option UCI_LimitStrength takes 1 or 0",
      "# unknown option Nonsense",
      "# unknown option Ponder",  // hard and easy serve it
      "# error: option Hash takes a number from 1 to " + std::to_string(MAXHASHMB),
      "# option Threads stays 1: fixed on this build",
  };
  EXPECT_EQ(said, want) << p.out;
}

TEST(XboardOptions, TheStrengthLimitHoldsInAGame) {
  // At the lowest Elo a search without a depth limit ends on its budget.
  Program p;
  p.send("xboard\nprotover 2\noption UCI_LimitStrength=1\noption UCI_Elo=800\nsd 30\ngo\n");
  const std::size_t at = p.waitline("Nodes = ", 60000);
  ASSERT_NE(at, std::string::npos) << p.out;
  const long long searched = std::atoll(p.out.c_str() + at + 8);
  EXPECT_GE(searched, strengthbudget(800));
  EXPECT_LT(searched, strengthbudget(800) + 10000);
}

// ---- what PyChess sends -------------------------------------------------------------

TEST(PyChess, TheStopOfAnAnalysisLeavesOnlyTheRefusalItLooksFor) {
  // It stops an analysis with exit, then an empty board, and hides the
  // refusal that quotes that board. The iteration cut short by exit says
  // nothing of the position.
  Program p;
  p.send("xboard\nprotover 2\npost\nanalyze\n");
  std::size_t at = p.waitline("\n7 ", 20000);
  ASSERT_NE(at, std::string::npos) << p.out;
  p.send("exit\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\nping 1\n");
  const std::size_t sent = p.out.size();
  ASSERT_NE(p.waitfor("pong 1\n", 20000, sent), std::string::npos) << p.out;
  for (const std::string& l : linesof(p.out, sent)) {
    if (l.empty() || l.rfind("Exit move = ", 0) == 0 || l == "pong 1") continue;
    EXPECT_EQ(l, "tellusererror Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1");
  }
}

TEST(Thinking, ALineEndsWhereItStopsBeingLegal) {
  // Table moves can leave a line with moves of another branch; what is shown
  // stops before the first that cannot be played.
  const char* fen = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  startgame();
  int side = WHITE;
  ASSERT_TRUE(loadfen(fen, &side));
  // The moves of b7b8n e8e7 e1e2 e7e6, each found where it is played; slot
  // count is played first.
  PvLine pv{};
  pv.count = 4;
  const char* words[] = {"b7b8n", "e8e7", "e1e2", "e7e6"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(findmove(side, words[i], pv.moves[4 - i])) << words[i];
    ASSERT_TRUE(playline(words[i], &side));
  }
  ASSERT_TRUE(loadfen(fen, &side));
  char shown[64];
  linewords(WHITE, pv, 4, shown, sizeof shown);
  EXPECT_STREQ(shown, " b7b8n e8e7 e1e2 e7e6");
  // e8d7 cannot follow b8=N, which guards d7: the rest goes with it.
  pv.moves[3].to = sq("d7");
  linewords(WHITE, pv, 4, shown, sizeof shown);
  EXPECT_STREQ(shown, " b7b8n");
}

TEST(XboardOptions, TheRowsTheCommandsSetAreTheUciRows) {
  // memory resizes the table as the Hash row does; option sets a row and
  // presses a button; the interpreter's newline is no part of a value.
  {
    StdoutCapture c;
    xboardrow(XBMEMORY, "8\n");
    EXPECT_EQ(transmb(), 8);
    xboardoption("MultiPV=3\n");
    EXPECT_EQ(rootlines, 3);
    xboardoption("UCI_LimitStrength=1\n");
    EXPECT_EQ(ucilimitstrength, 1);
    xboardoption("UCI_Limitstrength=0\n");
    EXPECT_EQ(ucilimitstrength, 0);
    movehist[0] = 7;
    xboardoption("Clear Hash\n");
    EXPECT_EQ(movehist[0], 0U);  // cleared with the table
    xboardrow(XBMEMORY, std::to_string(DEFAULTHASHMB).c_str());
    xboardoption("MultiPV=1");
    EXPECT_EQ(c.text(), "");
  }
  EXPECT_EQ(transmb(), DEFAULTHASHMB);
}

// ---- the game's end, as a front end reads it ------------------------------------------

namespace gameends {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Black is a queen and a rook down: every search of it ends far below the
// resignation bound.
const std::string LOST = "r3k3/ppp2ppp/8/8/8/8/PPP2PPP/R2QK2R b KQ - 0 1";

TEST(GameEnd, OneResignationThenNoSearch) {
  // The fourth search in a row of a lost position resigns with the protocol's
  // word; go afterwards searches nothing until the game is set up again.
  Program p;
  std::string script = "xboard\nprotover 2\nsd 2\n";
  for (int i = 0; i < 4; ++i) script += "force\nsetboard " + LOST + "\ngo\n";
  p.send(script + "go\ngo\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 30000), std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nresign\n"), 1u) << p.out;
  EXPECT_EQ(count(p.out, "QuorlenChess thinking about resigning\n"), 4u) << p.out;
  EXPECT_EQ(count(p.out, "Exit move = "), 4u) << p.out;  // the go after it searched nothing
  EXPECT_EQ(count(p.out, "\nmove "), 3u) << p.out;
  EXPECT_EQ(p.out.find("computer resigns"), std::string::npos) << p.out;
  EXPECT_LT(p.out.rfind("\nmove "), p.out.find("\nresign\n"));
  // A position set up again is searched again.
  p.send("force\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo\nping 2\n");
  ASSERT_NE(p.waitfor("pong 2\n", 30000), std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 4u) << p.out;
}

TEST(GameEnd, AResignationOnAPonderHitIsTheLastWord) {
  // Three searches of the lost position, then the fourth is the ponder
  // search that the predicted move makes the move's own: it resigns, and no
  // second search (nor a second resignation) follows it.
  Program p;
  std::string script = "xboard\nprotover 2\nhard\npost\nst 1\n";
  for (int i = 0; i < 3; ++i) script += "force\nsetboard " + LOST + "\ngo\n";
  p.send(script);
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at = p.waitline("\nmove ", 30000, at + 1);
    ASSERT_NE(at, std::string::npos) << p.out;
  }
  const std::string reply = predictedreply(p.out, at);
  ASSERT_FALSE(reply.empty()) << p.out;
  usleep(200000);
  p.send(reply + "\nping 3\n");
  ASSERT_NE(p.waitfor("pong 3\n", 30000), std::string::npos) << p.out;
  p.send("go\nping 4\n");
  ASSERT_NE(p.waitfor("pong 4\n", 30000), std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nresign\n"), 1u) << p.out;
  EXPECT_EQ(count(p.out, "QuorlenChess thinking about resigning\n"), 4u) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 3u) << p.out;
  EXPECT_LT(p.out.find("\nresign\n"), p.out.find("pong 3\n")) << p.out;
  EXPECT_EQ(count(p.out, "Exit move = "), 4u) << p.out;  // no search after it
}

TEST(GameEnd, TheResultLinesNameTheSideThatWins) {
  // Each as the engine sends it after the move that ends the game, whoever
  // made it; the console's own lines stay at the console.
  const struct {
    const char* script;  // after xboard
    const char* line;
  } cases[] = {
      {"sd 2\nforce\nf2f3\ne7e5\ng2g4\ngo\n", "0-1 {Black mates}"},           // the engine mates
      {"sd 2\nforce\nf2f3\ne7e5\ng2g4\nd8h4\n", "0-1 {Black mates}"},         // the user mates
      {"sd 2\nforce\ne2e4\nf7f6\nd2d4\ng7g5\nd1h5\n", "1-0 {White mates}"},
      {"sd 2\nforce\nsetboard 6k1/5ppp/8/8/8/8/5PPP/3QR1K1 w - - 0 1\ngo\n", "1-0 {White mates}"},
      {"force\nsetboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nf1f7\n", "1/2-1/2 {Stalemate}"},
      {"force\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\n", "1/2-1/2 {Draw by repetition}"},
      {"force\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 80\na1a2\n", "1/2-1/2 {50 move rule}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Program p;
    p.send(std::string("xboard\nprotover 2\n") + c.script + "go\nping 1\n");
    ASSERT_NE(p.waitfor("pong 1\n", 30000), std::string::npos) << p.out;
    std::vector<std::string> ends;
    for (const std::string& l : linesof(p.out))
      if (l.rfind("1-0 ", 0) == 0 || l.rfind("0-1 ", 0) == 0 || l.rfind("1/2-1/2 ", 0) == 0) ends.push_back(l);
    // Once after the move, once more for the go that finds the game over.
    ASSERT_FALSE(ends.empty()) << p.out;
    EXPECT_EQ(ends[0], c.line) << p.out;
    for (const char* never : {"computer mates", "Claim a draw", "\nDraw\n"})
      EXPECT_EQ(p.out.find(never), std::string::npos) << never << "\n" << p.out;
    EXPECT_EQ(count(p.out, "\nmove "), std::string(c.script).find("go\n") != std::string::npos ? 1u : 0u)
        << p.out;
  }
}

TEST(GameEnd, ResultEndsTheGameAnalysisStillWorks) {
  Program p;
  p.send("xboard\nprotover 2\npost\nsd 2\ne2e4\n");
  ASSERT_NE(p.waitline("\nmove ", 30000), std::string::npos) << p.out;
  p.send("result 1-0 {White wins}\ngo\ng1f3\nping 1\n");
  std::size_t at = p.waitfor("pong 1\n", 30000);
  ASSERT_NE(at, std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 1u) << p.out;
  // Analysis shows its lines and plays nothing; new starts a game that is played.
  p.send("analyze\n");
  ASSERT_NE(p.waitline("\n3 ", 30000, at), std::string::npos) << p.out;
  p.send("exit\nping 2\n");
  at = p.waitfor("pong 2\n", 30000, at);
  ASSERT_NE(at, std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 1u) << p.out;
  p.send("new\ngo\nping 3\n");
  ASSERT_NE(p.waitfor("pong 3\n", 30000, at), std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 2u) << p.out;
  // setboard too.
  p.send("result 0-1 {Black wins}\ngo\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo\nping 4\n");
  ASSERT_NE(p.waitfor("pong 4\n", 30000, at), std::string::npos) << p.out;
  EXPECT_EQ(count(p.out, "\nmove "), 3u) << p.out;
}

// ---- pondering as xboard shows it, hint, draw, stat01 --------------------------------

// After e2e4 the engine (Black, pondering, six plies) answers and ponders;
// the output up to its statistics line, and the reply it expects.
struct Pondering {
  std::size_t stats;
  std::string expected;
};
Pondering ponderafter(Program& p, const std::string& options) {
  p.send("xboard\nprotover 2\nnew\nhard\nsd 6\n" + options + "e2e4\n");
  const std::size_t at = p.waitline("\nmove ", 30000);
  EXPECT_NE(at, std::string::npos) << p.out;
  if (at == std::string::npos) return {std::string::npos, ""};
  const std::size_t stats = p.waitline("Nodes per second", 20000, at);
  return {p.out.find('\n', stats) + 1, predictedreply(p.out, at)};
}

TEST(PonderLines, NopostShowsNothingWhilePondering) {
  Program p;
  const Pondering w = ponderafter(p, "post\nnopost\n");
  ASSERT_NE(w.stats, std::string::npos);
  // The hint shows that the ponder search runs; nothing else is said.
  usleep(500000);
  p.send("hint\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000, w.stats), std::string::npos) << p.out;
  const std::vector<std::string> said = linesof(p.out, w.stats);
  ASSERT_EQ(said.size(), 2u) << p.out.substr(w.stats);
  EXPECT_EQ(said[0].rfind("Hint: ", 0), 0u) << said[0];
  EXPECT_TRUE(among(legalafter("e2e4 " + movefrom(p.out, p.out.find("\nmove "))), said[0].substr(6)));
  EXPECT_EQ(said[1], "pong 1");
}

TEST(Hint, ThePonderedMoveOrAShortSearch) {
  // While pondering: the move pondered on, at once, and the search goes on
  // (the predicted move is still a hit).
  Program p;
  const Pondering w = ponderafter(p, "post\n");
  ASSERT_NE(w.stats, std::string::npos);
  p.send("hint\n.\ndraw\n");
  const std::size_t hint = p.waitline("Hint: ", 20000, w.stats);
  ASSERT_NE(hint, std::string::npos) << p.out;
  EXPECT_EQ(p.out.substr(hint, p.out.find('\n', hint) - hint), "Hint: " + w.expected);
  ASSERT_NE(p.waitline("stat01: ", 20000, w.stats), std::string::npos) << p.out;  // . while it ponders
  EXPECT_EQ(p.out.find("offer draw"), std::string::npos) << p.out;  // the first move: no
  std::string answer;
  ASSERT_GE(replytime(p, w.expected + "\n", answer), 0) << p.out;
  EXPECT_TRUE(among(legalafter("e2e4 " + movefrom(p.out, p.out.find("\nmove ")) + " " + w.expected), answer));

  // Without a line to take it from: a legal move of the side to move, found
  // by a search that prints nothing; after the game's end, nothing.
  Program q;
  q.send("xboard\nprotover 2\npost\nforce\ne2e4\nhint\nping 1\n");
  const std::size_t pong = q.waitfor("pong 1\n", 20000);
  ASSERT_NE(pong, std::string::npos) << q.out;
  const std::size_t at = q.out.find("Hint: ");
  ASSERT_NE(at, std::string::npos) << q.out;
  EXPECT_TRUE(among(legalafter("e2e4"), q.out.substr(at + 6, q.out.find('\n', at) - at - 6))) << q.out;
  for (const std::string& l : linesof(q.out)) EXPECT_FALSE(thinking(l)) << l;
  q.send("result 1-0 {x}\nhint\nping 2\n");
  ASSERT_NE(q.waitfor("pong 2\n", 20000), std::string::npos) << q.out;
  EXPECT_EQ(q.out.find("Hint: ", at + 1), std::string::npos) << q.out;
}

// The whole output of a script under the frozen clock, to the end of the run.
std::string transcript(const std::string& script) {
  Program p(true);
  p.send(script);
  p.closeinput();
  EXPECT_EQ(p.exitstatus(60000), 0) << p.out;
  return p.out;
}

TEST(Hint, TheNextReplyIsTheSameWithoutIt) {
  // With no line to take the hint from (force mode from the start, or a move
  // the engine's line did not expect) the hint's short search runs; the reply
  // after it is the one without it, every line and count, on the default
  // table and on one of a size set.
  for (const std::string table : {"", "memory 16\n"}) {
    for (const std::string before : {"force\ne2e4\n", "e2e4\nforce\nd2d4\n"}) {
      SCOPED_TRACE(table + before);
      const std::string start = "xboard\nprotover 2\n" + table + "post\nsd 4\n" + before;
      const std::string plain = transcript(start + "go\nquit\n");
      std::string hinted = transcript(start + "hint\ngo\nquit\n");
      const std::size_t at = hinted.find("\nHint: ");
      ASSERT_NE(at, std::string::npos) << hinted;
      hinted.erase(at, hinted.find('\n', at + 1) - at + 1);  // the hint and the prompt after it
      EXPECT_EQ(hinted, plain);
      EXPECT_NE(plain.find("\n4 "), std::string::npos) << plain;
    }
  }
}

TEST(Draw, OfferedBackByTheStatedRule) {
  const struct {
    const char* script;
    bool offer;
  } cases[] = {
      {"force\nsetboard 8/8/4k3/8/8/4K3/8/6N1 w - - 0 1\n", true},      // a knight: nobody can mate
      {"force\nsetboard 8/8/4k1b1/8/8/4K3/8/6N1 w - - 0 1\n", true},
      {"force\nsetboard 8/8/4k3/8/8/4K3/4P3/8 w - - 0 1\n", false},     // a pawn
      {"force\nsetboard 8/8/4kn2/8/8/4K3/8/5BN1 w - - 0 1\n", false},   // two minor pieces
      {"new\nsd 3\ne2e4\n", false},                                    // the opening
      // The same pawns on both sides past the 30th move: the last search's
      // score is near 0.
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 70 80\nsd 4\ngo\n", true},
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1\nsd 4\ngo\n", false},  // too early
      // The game's move number counts, as the FEN gives it: after White's
      // 29th move Black is still at move 29; after Black's, White is at 30.
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 40\nsd 4\ngo\n", true},
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 70 20\nsd 4\ngo\n", false},
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 29\nsd 4\ngo\n", false},
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 29\nsd 4\ngo\n", true},
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 70 80\nsd 4\ngo\nresult 1/2-1/2 {x}\n", false},
      {"force\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 70 80\nsd 4\ngo\n", false},  // a rook up
      // A score of another position counts for nothing.
      {"force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 70 80\nsd 4\ngo\n"
       "force\nsetboard 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 70 80\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Program p;
    p.send(std::string("xboard\nprotover 2\n") + c.script + "ping 1\n");
    ASSERT_NE(p.waitfor("pong 1\n", 30000), std::string::npos) << p.out;
    const std::size_t at = p.out.size();
    p.send("draw\nping 2\n");
    ASSERT_NE(p.waitfor("pong 2\n", 30000, at), std::string::npos) << p.out;
    std::vector<std::string> said = linesof(p.out, at);
    said.erase(std::remove(said.begin(), said.end(), std::string()), said.end());
    const std::vector<std::string> want =
        c.offer ? std::vector<std::string>{"offer draw", "pong 2"} : std::vector<std::string>{"pong 2"};
    EXPECT_EQ(said, want) << p.out;
  }
}

TEST(Stat01, OnlyWhileASearchRuns) {
  // Idle, in a game or in analysis mode after the search ended: no answer.
  Program p;
  p.send("xboard\nprotover 2\n.\nforce\nsetboard 4k3/8/4K3/8/8/8/8/R7 w - - 0 1\nanalyze\n");
  ASSERT_NE(p.waitfor("Exit move = ", 20000), std::string::npos) << p.out;
  p.send(".\nexit\n.\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("stat01"), std::string::npos) << p.out;
  // During the computer's own search: at once.
  p.send("new\nsd 30\ngo\n");
  ASSERT_NE(p.waitfor("\n4 ", 20000), std::string::npos) << p.out;
  p.send(".\n");
  ASSERT_NE(p.waitline("stat01: ", 20000), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("\nmove "), std::string::npos) << p.out;
  p.send("?\nping 2\n");
  ASSERT_NE(p.waitfor("pong 2\n", 20000), std::string::npos) << p.out;

  // A ponder search that has ended by itself (at its depth) answers nothing.
  Program r;
  r.send("xboard\nprotover 2\nnew\nhard\npost\nsd 2\ne2e4\n");
  const std::size_t moved = r.waitline("\nmove ", 20000);
  ASSERT_NE(moved, std::string::npos) << r.out;
  ASSERT_NE(r.waitline("\n2 ", 20000, moved), std::string::npos) << r.out;  // its last depth
  usleep(200000);
  r.send(".\nping 4\n");
  ASSERT_NE(r.waitfor("pong 4\n", 20000, moved), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("stat01", moved), std::string::npos) << r.out.substr(moved);

  // A . behind a line that waits for the search's end waits too: here it
  // ends the edit that comes first (a stalemate set up), it asks nothing.
  Program q;
  q.send("xboard\nprotover 2\nsd 30\ngo\n");
  ASSERT_NE(q.waitfor("\n4 ", 20000), std::string::npos) << q.out;
  const std::size_t at = q.out.size();
  q.send("force\nblack\nedit\n#\nKh1\nQb6\nc\nKa8\n.\n?\nping 3\n");
  ASSERT_NE(q.waitfor("pong 3\n", 20000, at), std::string::npos) << q.out;
  EXPECT_NE(q.out.find("\n1/2-1/2 {Stalemate}\n", at), std::string::npos) << q.out.substr(at);
  EXPECT_EQ(q.out.find("stat01", at), std::string::npos) << q.out.substr(at);
}

TEST(StLimit, HalfASecondIsHalfASecond) {
  // st 0.5 was read as st 0, a move after the first iteration; now the search
  // deepens for half a second and the move comes within it and a margin.
  Program p;
  p.send("xboard\nprotover 2\npost\nst 0.5\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000), std::string::npos) << p.out;
  const Clock::time_point sent = Clock::now();
  p.send("go\n");
  const std::size_t at = p.waitline("\nmove ", 20000);
  ASSERT_NE(at, std::string::npos) << p.out;
  EXPECT_LT(msince(sent), 1500);
  int deepest = 0;
  for (const std::string& l : linesof(p.out.substr(0, at)))
    if (thinking(l)) deepest = std::max(deepest, std::atoi(l.c_str()));
  EXPECT_GE(deepest, 3) << p.out;
}

TEST(BookMessages, AnIllegalEntryIsACommentLine) {
  // One entry for the initial position: e2e5, not a legal move there.
  const std::string path = ::testing::TempDir() + "xboard-illegal.bin";
  const unsigned char entry[16] = {0x46, 0x3b, 0x96, 0x18, 0x16, 0x91, 0xfc, 0x9c,
                                   0x03, 0x24, 0x00, 0x01, 0, 0, 0, 0};
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(entry, 1, sizeof entry, f);
  std::fclose(f);
  Program p;
  p.send("xboard\nprotover 2\noption OwnBook=1\noption Book File=" + path +
         "\nsd 2\ngo\nping 1\n");
  ASSERT_NE(p.waitfor("pong 1\n", 20000), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("\n# book " + path +
                       ": move e2e5 of key 463b96181691fc9c is not legal in the position; the "
                       "search plays\n"),
            std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("\nmove "), std::string::npos) << p.out;  // the search's
}

}  // namespace gameends
