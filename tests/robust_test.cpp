// The real program under abuse: a game to the end of the history, SIGINT
// while searching and while waiting, and peers that go away. Every wait is
// bounded only to catch hangs, never to measure speed.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shimpreload.h"

namespace {

constexpr int HANGSECONDS = 120;

using Clock = std::chrono::steady_clock;

// One run of the program on pipes (or with standard input from a file).
class Child {
 public:
  struct Options {
    std::vector<std::string> args;
    bool ignoresigpipe = false;  // as a front end that ignores it would leave it
    int stdinfd = -1;            // else a pipe
  };

  explicit Child(const Options& o) {
    int in[2] = {-1, -1}, out[2];
    if (o.stdinfd < 0 && pipe(in) != 0) std::abort();
    if (pipe(out) != 0) std::abort();
    const std::string preload = shimpreload();  // before the fork: it walks the loaded objects
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      dup2(o.stdinfd >= 0 ? o.stdinfd : in[0], 0);
      dup2(out[1], 1);
      if (o.stdinfd >= 0) close(o.stdinfd);
      if (in[0] >= 0) close(in[0]), close(in[1]);
      close(out[0]);
      close(out[1]);
      std::signal(SIGPIPE, o.ignoresigpipe ? SIG_IGN : SIG_DFL);
      setenv("LD_PRELOAD", preload.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(QCHESS_BINARY)};
      for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(QCHESS_BINARY, argv.data());
      _exit(127);
    }
    if (in[0] >= 0) {
      close(in[0]);
      in_ = in[1];
    }
    close(out[1]);
    out_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    closein();
    closeout();
  }

  void send(const std::string& s) {
    ASSERT_GE(in_, 0);
    ASSERT_EQ(write(in_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void closein() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  void closeout() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }
  void interrupt() { ASSERT_EQ(kill(pid_, SIGINT), 0); }

  // Reads until the text appears at or after offset `from`, or output ends.
  bool readuntil(const std::string& text, std::size_t from = 0) {
    const auto deadline = Clock::now() + std::chrono::seconds(HANGSECONDS);
    for (;;) {
      if (got_.find(text, from) != std::string::npos) return true;
      if (!readsome(deadline)) return false;
    }
  }
  // All output up to its end.
  const std::string& readall() {
    const auto deadline = Clock::now() + std::chrono::seconds(HANGSECONDS);
    while (readsome(deadline)) {
    }
    return got_;
  }
  const std::string& output() const { return got_; }

  // The wait status; a run that outlives the bound is killed and reported.
  int finish() {
    const auto deadline = Clock::now() + std::chrono::seconds(HANGSECONDS);
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the program hangs";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      if (out_ >= 0) {
        readsome(Clock::now() + std::chrono::milliseconds(50));
      } else {
        poll(nullptr, 0, 20);
      }
    }
    pid_ = -1;
    return status;
  }

 private:
  bool readsome(Clock::time_point deadline) {
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      closeout();
      return false;
    }
    got_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string got_;
};

bool exitedzero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Standard input from a file with this text.
int inputfile(const std::string& text) {
  FILE* f = std::tmpfile();
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
  const int fd = dup(fileno(f));
  std::fclose(f);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

class RobustTest : public testing::Test {
 protected:
  // Writing to a program that has gone must fail, not kill the test.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

// Knights out and back: the position never changes for good, so only the
// length of the history can end the game.
const char* const shuffle[4] = {"g1f3\n", "g8f6\n", "f3g1\n", "f6g8\n"};
constexpr int GAMEPLIES = 2048;

TEST_F(RobustTest, GameFillsTheHistoryAndEndsDrawn) {
  std::string in = "force\n";
  for (int p = 0; p < GAMEPLIES - 1; ++p) in += shuffle[p % 4];
  // The last ply by the computer, searching up to the end of the rows.
  in += "sd 3\ngo\n";
  in += "MARK1\ng1f3\nlist\nundo\nf6g8\nMARK2\ne2e4\nnew\ne2e4\nquit\n";
  Child::Options o;
  o.args = {"-d"};
  o.stdinfd = inputfile(in);
  Child c(o);
  close(o.stdinfd);
  const std::string& out = c.readall();
  EXPECT_TRUE(exitedzero(c.finish()));

  EXPECT_EQ(count(out, "Claim a draw!"), 0u);
  EXPECT_EQ(count(out, "Error (unknown command): "), 4u);  // two marks, two refusals
  const std::size_t mark1 = out.find("Error (unknown command): MARK1\n");
  const std::size_t mark2 = out.find("Error (unknown command): MARK2\n");
  ASSERT_NE(mark1, std::string::npos);
  ASSERT_NE(mark2, std::string::npos);
  const std::string before = out.substr(0, mark1);
  const std::string ended = out.substr(mark1, mark2 - mark1);
  const std::string after = out.substr(mark2);

  // The computer played the last ply; then the game was drawn.
  EXPECT_EQ(count(before, "\nmove "), 1u);
  EXPECT_EQ(count(before, "Draw\n"), 1u);
  EXPECT_NE(before.find("Move No:1024\n"), std::string::npos);
  EXPECT_EQ(before.substr(before.size() - 26), "Draw\nQchess: enter move >\n");

  // Over: a move is refused and the list is empty; undo gives the last ply
  // back, and playing it ends the game again.
  const std::string refused =
      "Error (unknown command): MARK1\nQchess: enter move >\n"
      "Error (unknown command): g1f3\nQchess: enter move >\n\n\nQchess: enter move >\n";
  EXPECT_EQ(ended.substr(0, refused.size()), refused);
  EXPECT_EQ(count(ended, "Move No:1024\n"), 2u);  // undo's board and the replayed ply's
  EXPECT_EQ(count(ended, "Draw\n"), 1u);

  // Still over until new; then the game starts afresh.
  EXPECT_NE(after.find("Error (unknown command): e2e4\n"), std::string::npos);
  EXPECT_NE(after.find("Move No:1\n"), std::string::npos);
  EXPECT_EQ(count(after, "Draw\n"), 0u);
}

// A search deep enough to be interrupted in the middle, then a prompt.
struct Interrupted {
  std::vector<std::string> args;
  bool signals;
};

std::string interruptedsession(const Interrupted& t, int* status) {
  Child::Options o;
  o.args = t.args;
  Child c(o);
  c.send("sd 6\ne2e4\n");
  EXPECT_TRUE(c.readuntil("\n3 "));  // the search is under way: depth 3 is done
  if (t.signals) c.interrupt();
  EXPECT_TRUE(c.readuntil("\nmove "));
  const std::size_t moved = c.output().find("\nmove ");
  EXPECT_TRUE(c.readuntil("Qchess: enter move >\n", moved));  // waiting for input
  if (t.signals)
    for (int i = 0; i < 3; ++i) c.interrupt();
  c.send("d2d4\nlist\nquit\n");
  c.readall();
  *status = c.finish();
  return c.output();
}

TEST_F(RobustTest, SigintChangesNothing) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-x"}}) {
    SCOPED_TRACE(args.empty() ? "handled" : "ignored (-x)");
    int quiet = -1, hit = -1;
    const std::string expected = interruptedsession({args, false}, &quiet);
    const std::string got = interruptedsession({args, true}, &hit);
    EXPECT_TRUE(exitedzero(quiet));
    EXPECT_TRUE(exitedzero(hit)) << "status " << hit;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(count(got, "\nmove "), 2u);
  }
}

TEST_F(RobustTest, EndOfInputMidGameExitsZero) {
  struct Case {
    const char* name;
    const char* input;
    const char* waitfor;  // output to see before standard input closes; "" for none
    const char* last;     // what the output must end with
  };
  const Case cases[] = {
      {"at the prompt", "e2e4\n", "\nmove ", "Qchess: enter move >\n"},
      {"inside a line", "e2e4\nd2d", "\nmove ", "Error (unknown command): d2d\nQchess: enter move >\n"},
      {"while the computer thinks", "sd 5\ne2e4\n", "", "Qchess: enter move >\n"},
      {"in xboard mode", "xboard\nnew\ne2e4\n", "\nmove ", "\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Child c(Child::Options{});
    c.send(k.input);
    if (*k.waitfor) {
      EXPECT_TRUE(c.readuntil(k.waitfor));
    }
    c.closein();
    const std::string& out = c.readall();
    EXPECT_TRUE(exitedzero(c.finish()));
    EXPECT_NE(out.find("\nmove "), std::string::npos);
    const std::string last = k.last;
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
  }
}

TEST_F(RobustTest, ReaderGoneEndsTheProgram) {
  {
    SCOPED_TRACE("self-play, SIGPIPE as usual");
    Child::Options o;
    o.args = {"-pC"};
    Child c(o);
    EXPECT_TRUE(c.readuntil("\n1 "));  // searching
    c.closeout();
    const int status = c.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
  }
  {
    SCOPED_TRACE("commands, SIGPIPE ignored");
    Child::Options o;
    o.ignoresigpipe = true;
    Child c(o);
    EXPECT_TRUE(c.readuntil("Qchess: enter move >\n"));
    c.closeout();
    std::string in = "sd 2\n";
    for (int i = 0; i < 8; ++i) in += "go\n";
    c.send(in + "list\nundo\nundo\nnew\ne2e4\n");
    c.closein();
    const int status = c.finish();
    EXPECT_TRUE(exitedzero(status)) << "status " << status;
  }
}

}  // namespace
