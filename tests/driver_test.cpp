// Whole sessions of the real program: a script on standard input, the
// transcript on standard output compared byte for byte, and the exit status.
//
// The expected texts are written here: prompts, messages, command replies,
// the board printout and the adjudication lines are spelled out literally.
// What depends on the seed (the two keys of the printout) and what a search
// prints is worked out by Engine below, which drives the core library in this
// process the way the game loop does, under the same frozen clock the shim
// gives the program, so the same seed and the same calls give the same lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/reply.h"
#include "frontend/timeman.h"
#include "search/search.h"
#include "shimpreload.h"

namespace {

constexpr std::time_t FROZEN = 1000000000;  // the shim's default clock

const std::string BANNER = "Quorlen Chess 2.6g by Ardwen\n\n";
const std::string PROMPT = "Qchess: enter move >\n";
// The features, then the options xboard can set (the table's rows that its
// own commands do not serve), then the end of the list.
const std::string FEATURES =
    "feature colors=1 myname=\"Quorlen Chess 2.6g\" time=1 pause=0 ping=1 sigint=0 sigterm=0"
    " name=1 reuse=0 setboard=1 analyze=1 variants=\"normal,fischerandom\""
    " memory=1 smp=1\n"
    "feature option=\"Clear Hash -button\"\n"
    "feature option=\"MultiPV -spin 1 1 64\"\n"
    "feature option=\"UCI_LimitStrength -check 0\"\n"
    "feature option=\"UCI_Elo -spin 2000 800 2000\"\n"
    "feature option=\"OwnBook -check 0\"\n"
    "feature option=\"Book File -file \"\n"
    "feature option=\"Search -combo *Classic /// Full\"\n"
    "feature done=1\n";
// White's moves in the initial position: knights by piece index, then the
// pawns a..h, single step before double.
const std::string WHITELIST =
    "\nb1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 "
    "h2h3 h2h4 \n";
// Black's after 1.e4 in a fresh game: the b8 knight tries c6 before a6.
const std::string BLACKLIST =
    "\nb8c6 b8a6 g8h6 g8f6 a7a6 a7a5 b7b6 b7b5 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 "
    "h7h6 h7h5 \n";
const std::string DASHES = "-----------------\n";

// ---- running the program ---------------------------------------------------------------

struct Session {
  std::string out;
  int status = -1;  // exit status, or 128 + signal
  std::string err;  // standard error
};

std::FILE* scratch(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// Runs the program with the clock frozen at FROZEN (or moving by step at
// every reading), input as its whole standard input.
Session run(const std::vector<std::string>& args, const std::string& input, long step = 0) {
  std::FILE* in = scratch(input);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const std::string shim = shimpreload(), start = std::to_string(FROZEN), by = std::to_string(step);
  std::vector<char*> argv{const_cast<char*>(QCHESS_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    setenv("LD_PRELOAD", shim.c_str(), 1);
    setenv("QCHESS_SHIM_TIME", start.c_str(), 1);
    setenv("QCHESS_SHIM_STEP", by.c_str(), 1);
    alarm(120);  // a hung program dies instead of the whole suite
    execv(QCHESS_BINARY, argv.data());
    _exit(127);
  }
  Session s;
  int status = 0;
  waitpid(pid, &status, 0);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::rewind(out);
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) s.out.append(buf, n);
  std::rewind(err);
  while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) s.err.append(buf, n);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return s;
}

// The exit status first, then the transcript; on a mismatch the first
// differing line is easier to find than in one huge string.
void expectsession(const Session& s, const std::string& expected) {
  EXPECT_EQ(s.status, 0) << s.err;
  if (s.out == expected) return;
  std::size_t i = 0;
  while (i < s.out.size() && i < expected.size() && s.out[i] == expected[i]) ++i;
  const std::size_t from = expected.rfind('\n', i == 0 ? 0 : i - 1);
  const std::size_t at = from == std::string::npos ? 0 : from + 1;
  ADD_FAILURE() << "transcripts differ at byte " << i << "\nexpected: ...\n"
                << expected.substr(at, 300) << "\nactual: ...\n" << s.out.substr(at, 300);
}

std::string lines(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + "\n";
  return s;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t q = text.find(' ', p);
    const std::size_t e = q == std::string::npos ? text.size() : q;
    if (e > p) words.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return words;
}

// ---- the same game inside this test ----------------------------------------------------

std::time_t clocknow = FROZEN;
long clockstep = 0;
std::time_t testclock(std::time_t* t) {
  const std::time_t v = clocknow;
  clocknow += clockstep;
  if (t) *t = v;
  return v;
}

std::string squarename(int s) {
  return std::string{static_cast<char>('a' + s % 16), static_cast<char>('1' + s / 16)};
}

// The core library in the state the program's has, turn by turn: the same
// seeding, the same clock readings, the same calls. Searches return what the
// program prints for them; the printout of the board is this test's own.
class Engine {
 public:
  explicit Engine(long step = 0) {
    clocknow = FROZEN;
    clockstep = step;
    clocksource = testclock;
    // The steady clock shows the same seconds, as under the shim.
    msclocksource = [] { return static_cast<std::int64_t>(clocknow) * 1000; };
    maxdepth = 4;
    setmovelimit(DEFAULTMAXTIME);
    xboardclock.clockceiling = xboardclock.stceiling = 0;
    disppv = 1;
    do_resign = 1;
    draw_claim = 1;
    end_game = 0;
    resigncounter = 0;
    et = 0;
    etms = 0;
    std::memset(minefield, 0, sizeof minefield);  // as in a fresh process
    newgame();
  }

  // Start-up and "new": seed from the clock, tables, initial position.
  void newgame() {
    seedrandom(static_cast<unsigned>(readclock()));
    cleartrans();
    drawkeys();
    initboard();
    initsquaretable();
    initattacktab();
    end_game = 0;
    side_ = WHITE;
    seen_.assign(1, positiontext(WHITE));
  }

  // A position set up from outside, as edit mode loads it.
  void load(const std::string& fen) {
    turnstart();
    ASSERT_TRUE(loadfen(fen.c_str(), &side_)) << fen;
    seen_.assign(static_cast<std::size_t>(board.h.ply), "");
    seen_.push_back(positiontext(side_));
  }

  // "new" typed during a human turn, which has read the clock already.
  void renew() {
    turnstart();
    newgame();
  }

  // Human moves, one turn each.
  void play(const std::string& moves) {
    for (const std::string& m : split(moves)) {
      const std::time_t start = turnstart();
      started_ = false;
      ASSERT_TRUE(playline(m.c_str(), &side_)) << m;
      seen_.push_back(positiontext(side_));
      finishturn(start);
    }
  }

  // A turn that ends in a command (go, self, undo ...).
  void command() {
    turnstart();
    started_ = false;
  }

  void undo() {
    command();
    const int ply = board.h.ply;
    if (ply <= 0) return;
    side_ = opponent[side_];
    unplaymove(side_, oldmoves[ply - 1]);
    board.h = flaglist[ply - 1];
    seen_.pop_back();
  }

  // A computer turn after the board printout that precedes it: the search
  // lines, then the announcement and the statistics if a move was chosen,
  // which is then played. moved tells which.
  std::string think(bool* moved = nullptr) {
    const std::time_t start = turnstart();
    started_ = false;
    player = compplayer = side_;
    nodes = transhits = transadds = 0;
    std::string text;
    bool chosen;
    {
      StdoutCapture c;
      if (gamestate <= 2) updatesquaretable();
      xboard = xboardmode ? 1 : 0;
      // The turn's request as the game loop builds it; the hard ceiling is
      // polled inside the tree, with no input read.
      SearchRequest q = turnrequest(side_, startms_);
      q.stop = nullptr;
      if (q.deadline > 0) q.stop = [] { return false; };
      chosen = computersearch(q, true).chosen;
      xboard = 0;
      text = c.text();
    }
    if (moved) *moved = chosen;
    if (!chosen) return text;
    const Move m = bmove;
    text += "\nmove " + squarename(m.from) + squarename(m.to);
    if (m.special > 1) text += " PNBRQK"[m.special];
    text += "\n";
    const std::int64_t searched = nodes, hits = transhits, adds = transadds;
    recordandplay(side_, m);
    side_ = opponent[side_];
    seen_.push_back(positiontext(side_));
    finishturn(start);
    text += "Nodes = " + std::to_string(searched) + " Hits = " + std::to_string(hits) +
            " Adds = " + std::to_string(adds) + "\n";
    text += "Nodes per second = " + std::to_string((searched + hits) / et) + "\n";
    return text;
  }

  std::string printout() const {
    static constexpr char letters[] = " PNBRQKpnbrqk";
    std::string s = "Move No:" + std::to_string((board.h.ply + 1) / 2) + "\n";
    s += "Trans Table = " + std::to_string(board.h.transindex) +
         " Board Hash = " + std::to_string(board.h.boardhash) + "\n" + DASHES;
    for (int r = 7; r >= 0; --r) {
      for (int f = 0; f < 8; ++f) {
        const Square& q = board.sq[16 * r + f];
        s += '|';
        s += letters[q.type + (q.colour == BLACK ? 6 : 0)];
      }
      s += "|\n" + DASHES;
    }
    return s;
  }

  int side() const { return side_; }
  // The search lines as xboard mode prints them: time in centiseconds of the
  // steady clock, not in seconds.
  bool xboardmode = false;
  // The positions of the game by ply, as positiontext writes them; empty
  // before a position set up from outside.
  const std::vector<std::string>& seen() const { return seen_; }

  // Placement, side to move, castling rights, and the en-passant square when
  // a pawn of the side to move stands beside the pawn that advanced two.
  static std::string positiontext(int side) {
    static constexpr char letters[] = ".PNBRQKpnbrqk";
    std::string t;
    for (int s = 0; s < 128; ++s)
      if (onboard(s)) t += letters[board.sq[s].type + (board.sq[s].colour == BLACK ? 6 : 0)];
    t += side == WHITE ? " w " : " b ";
    const Header& h = board.h;
    t += std::to_string(h.castlek[WHITE]) + std::to_string(h.castleq[WHITE]) +
         std::to_string(h.castlek[BLACK]) + std::to_string(h.castleq[BLACK]);
    const int ep = h.epsquare;
    bool usable = false;
    for (int d : {-1, 1})
      if (ep >= 0 && onboard(ep + d) && board.sq[ep + d].type == PAWN &&
          board.sq[ep + d].colour == side)
        usable = true;
    return t + (usable ? " " + squarename(ep) : " -");
  }

 private:
  void finishturn(std::time_t start) {
    et = static_cast<int>(readclock() - start);
    if (et == 0) et = 1;
    etms = readms() - startms_;
    if (etms <= 0) etms = 1;
  }

  // The clock at the start of the current turn, read once per turn.
  std::time_t turnstart() {
    if (!started_) {
      start_ = readclock();
      startms_ = readms();
      started_ = true;
    }
    return start_;
  }

  int side_ = WHITE;
  std::vector<std::string> seen_;
  bool started_ = false;
  std::time_t start_ = 0;
  std::int64_t startms_ = 0;
};

// Human moves typed at the console prompt, each followed by its board.
std::string consolemoves(Engine& e, const std::string& moves) {
  std::string s;
  for (const std::string& m : split(moves)) {
    s += PROMPT;
    e.play(m);
    s += e.printout();
  }
  return s;
}

// ---- start-up ----------------------------------------------------------------------------

TEST(Startup, InitialBoardAndFirstPrompt) {
  // The board is printed after the first move, not before it; an undo
  // prints the initial position.
  Engine e;
  const std::string keys = "Trans Table = " + std::to_string(board.h.transindex) +
                           " Board Hash = " + std::to_string(board.h.boardhash) + "\n";
  e.play("e2e4");
  const std::string after = "Move No:1\nTrans Table = " + std::to_string(board.h.transindex) +
                            " Board Hash = " + std::to_string(board.h.boardhash) + "\n";
  const std::string initial = "Move No:0\n" + keys + DASHES + "|r|n|b|q|k|b|n|r|\n" + DASHES +
                              "|p|p|p|p|p|p|p|p|\n" + DASHES + "| | | | | | | | |\n" + DASHES +
                              "| | | | | | | | |\n" + DASHES + "| | | | | | | | |\n" + DASHES +
                              "| | | | | | | | |\n" + DASHES + "|P|P|P|P|P|P|P|P|\n" + DASHES +
                              "|R|N|B|Q|K|B|N|R|\n" + DASHES;
  const std::string afterboard = after + DASHES + "|r|n|b|q|k|b|n|r|\n" + DASHES +
                                 "|p|p|p|p|p|p|p|p|\n" + DASHES + "| | | | | | | | |\n" +
                                 DASHES + "| | | | | | | | |\n" + DASHES + "| | | | |P| | | |\n" +
                                 DASHES + "| | | | | | | | |\n" + DASHES + "|P|P|P|P| |P|P|P|\n" +
                                 DASHES + "|R|N|B|Q|K|B|N|R|\n" + DASHES;
  expectsession(run({"-pS"}, "e2e4\nundo\n"),
                BANNER + PROMPT + afterboard + PROMPT + initial + PROMPT);
}

struct StartupCase {
  std::vector<std::string> args;
  std::string messages;  // between the banner and the first prompt
};

TEST(Startup, OptionsWithoutSearch) {
  const StartupCase cases[] = {
      {{}, ""},
      {{"-d", "-r"}, "QRM draw claim de-activated\nQRM resign de-activated\n"},
      {{"-r", "-d"}, "QRM resign de-activated\nQRM draw claim de-activated\n"},
      {{"-d", "-d"}, "QRM draw claim de-activated\nQRM draw claim de-activated\n"},
      {{"foo", "-d", "-r"}, ""},
      {{"-S", "-s", "-x", "-q", "-", "-dx"}, "QRM draw claim de-activated\n"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // End of input at the first prompt leaves quietly with status 0.
    expectsession(run(c.args, ""), BANNER + c.messages + PROMPT);
    expectsession(run(c.args, "quit\nlist\n"), BANNER + c.messages + PROMPT);
  }
}

struct ComputerWhiteCase {
  std::vector<std::string> args;
  int maxtime;
};

TEST(Startup, ComputerOpensWithTimeOption) {
  // With -t0 one iteration runs; with 5 seconds the frozen clock never runs
  // out and the search goes to the default depth 4. -pWC is -pW: one letter
  // counts. A number past the int range is as far as it goes.
  const ComputerWhiteCase cases[] = {
      {{"-pW"}, DEFAULTMAXTIME},   {{"-pWC"}, DEFAULTMAXTIME},
      {{"-pW", "-t5"}, 5},         {{"-pW", "-t0"}, 0},
      {{"-pW", "-t99999999999"}, 2147483647},
  };
  for (const ComputerWhiteCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Engine e;
    setmovelimit(c.maxtime);
    std::string expected = BANNER + e.printout();
    expected += e.think();
    expected += e.printout() + PROMPT;
    const Session s = run(c.args, "");
    expectsession(s, expected);
    const bool deep = c.maxtime > 0;
    EXPECT_NE(s.out.find(deep ? "Exit move = 5.20\n" : "Exit move = 2.20\n"), std::string::npos);
  }
}

// ---- commands that print or change settings ------------------------------------------

struct CommandCase {
  std::string input;
  std::string output;  // after the banner and the first prompt
};

TEST(Console, CommandReplies) {
  const std::string p = PROMPT;
  const std::string a255(255, 'a');
  const CommandCase cases[] = {
      {"list\n", WHITELIST + p},
      {"ping 17\n", "pong 17\n" + p},
      {"ping\nping x\n", "pong 0\n" + p + "pong 0\n" + p},
      {"ping -5 9\n", "pong -5\n" + p},
      {" ping 17\n", "pong 17\n" + p},  // skipping the word skips the blanks before it
      {"set_depth 30\nset_depth 0\nset_depth -3\nset_depth 7\n",
       "maximum search depth is 25 plies\n" + p + "maximum search depth is 1 plies\n" + p +
           "maximum search depth is 1 plies\n" + p + "maximum search depth is 7 plies\n" + p},
      // No number, or a line whose literal text does not start it: nothing
      // changes, and the console says so (Interpreter tests show the limits).
      {"set_depth\n set_depth 7\nset_depth x\n sd 2\nsd\nsd abc\n",
       "Error (unknown command): set_depth\n" + p + "Error (unknown command): set_depth\n" + p +
           "Error (unknown command): set_depth\n" + p + "Error (unknown command): sd\n" + p +
           "Error (unknown command): sd\n" + p + "Error (unknown command): sd\n" + p},
      {"st\nst abc\nst 1e9\ntime\ntime abc\ntime 1e9\nlevel\nlevel x\nlevel 40\nlevel 40 x\notim 20\n",
       "Error (unknown command): st\n" + p + "Error (unknown command): st\n" + p +
           "Error (unknown command): st\n" + p + "Error (unknown command): time\n" + p +
           "Error (unknown command): time\n" + p + "Error (unknown command): time\n" + p +
           "Error (unknown command): level\n" + p + "Error (unknown command): level\n" + p +
           "Error (unknown command): level\n" + p + "Error (unknown command): level\n" + p + p},
      {"sd 2\nst 10\ntime 30000\nlevel 40 5 0\nset_depth 3\n",
       p + p + p + p + "maximum search depth is 3 plies\n" + p},
      {"easy\nhard\n", "easy (ponder off)\n" + p + "hard (ponder not implemented)\n" + p},
      {"protover 2\n", FEATURES + p},
      {"force\nwhite\nblack\nresult 1-0 {White mates}\n", p + p + p + p},
      // Not commands, not legal moves.
      {"E2E4\ne2e5\ne2\ngoing\nGo\nxyzzy 1\n",
       "Error (unknown command): E2E4\n" + p + "Error (unknown command): e2e5\n" + p +
           "Error (unknown command): e2\n" + p + "Error (unknown command): going\n" + p +
           "Error (unknown command): Go\n" + p + "Error (unknown command): xyzzy\n" + p},
      // Empty and blank-only lines prompt again, with no message.
      {"\n  \t \n\n", p + p + p},
      {"e2e5\n   \n", "Error (unknown command): e2e5\n" + p + p},
      // Longer than 255 characters: two pieces, each a line of its own.
      {std::string(300, 'a') + "\n", "Error (unknown command): " + a255 + "\n" + p +
                                         "Error (unknown command): " + std::string(45, 'a') +
                                         "\n" + p},
      {std::string(255, ' ') + "quit\nlist\n", p},
      {"  list  \n", WHITELIST + p},
      {"quit now\nlist\n", ""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.input);
    expectsession(run({}, c.input), BANNER + PROMPT + c.output);
  }
}

TEST(Console, StatisticsFollowTheComputersColour) {
  // The lines are written when the side that moved is the computer's colour,
  // even for a move typed after "white" gave the computer white: nothing
  // was searched, and the rate counts one second.
  Engine e;
  std::string expected = BANNER + PROMPT + PROMPT;
  e.play("e2e4");
  expected += "Nodes = 0 Hits = 0 Adds = 0\nNodes per second = 0\n" + e.printout() + PROMPT;
  expectsession(run({}, "white\ne2e4\n"), expected);
}

TEST(Console, ClampedNumbers) {
  // Numbers past the int range read as its ends, on both widths.
  const std::string p = PROMPT;
  // (sd's unlimited reading is among the Interpreter cases.)
  expectsession(run({}, "ping 99999999999\nping -99999999999\nset_depth 99999999999\n"
                        "set_depth -99999999999\n"),
                BANNER + p + "pong 2147483647\n" + p + "pong -2147483648\n" + p +
                    "maximum search depth is 25 plies\n" + p +
                    "maximum search depth is 1 plies\n" + p);
}

// ---- the interpreter in this process ---------------------------------------------------

// One call of playermove for white with input as standard input; its output.
std::string interpret(const std::string& input) {
  std::FILE* in = scratch(input);
  const int saved = dup(0);
  dup2(fileno(in), 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  clearerr(stdin);
  resetinput();  // a call before may have seen its input end
  std::string text;
  {
    StdoutCapture c;
    playermove(WHITE);
    text = c.text();
  }
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  std::fclose(in);
  return text;
}

struct LimitCase {
  std::string commands;  // after "st 1", which leaves depth 32 and 1 second
  int maxdepth;
  int maxtime;
  int errors;  // error lines in console mode
};

TEST(Interpreter, UnreadableNumbersChangeNoLimit) {
  const LimitCase cases[] = {
      {"", 32, 1, 0},
      {"sd 40", 40, DEFAULTMAXTIME, 0},  // no limits on sd
      {"sd -3", -3, DEFAULTMAXTIME, 0},
      {"sd 3x", 3, DEFAULTMAXTIME, 0},   // a number that is there counts
      {"sd 99999999999", 2147483647, DEFAULTMAXTIME, 0},
      {"set_depth 30", 25, DEFAULTMAXTIME, 0},
      {"st 10", 32, 10, 0},
      {"time 30000", 32, 7, 0},
      {"level 40 5 0", 32, 0, 0},
      {"level 40 0:30 0", 32, 0, 0},
      {"sd 2\nst 1", 32, 1, 0},
      {"st\nst abc\nst -\n st 5", 32, 1, 4},
      {"time\ntime abc", 32, 1, 2},
      {"level\nlevel x\nlevel 40\nlevel 40 x", 32, 1, 4},
      {"sd\nsd abc\nset_depth\nset_depth x", 32, 1, 4},
  };
  for (const bool console : {true, false}) {
    for (const LimitCase& c : cases) {
      SCOPED_TRACE(c.commands + (console ? " (console)" : " (xboard)"));
      Engine e;
      xboard = console ? 0 : 1;
      const std::string out = interpret("st 1\n" + c.commands + "\ngo\n");
      xboard = 0;
      EXPECT_EQ(maxdepth, c.maxdepth);
      EXPECT_EQ(maxtime, c.maxtime);
      std::size_t errors = 0;
      for (std::size_t at = out.find("Error"); at != std::string::npos; at = out.find("Error", at + 1))
        ++errors;
      EXPECT_EQ(errors, console ? static_cast<std::size_t>(c.errors) : 0u) << out;
    }
  }
}

struct TurnLimitCase {
  std::string commands;
  int ply;             // of the computer's move
  std::int64_t limit;  // ms
};

TEST(Interpreter, ClockCommandsGiveTheMoveLimitInMilliseconds) {
  // A fortieth of the clock by the 14/55 fraction, three quarters of the
  // increment; with moves per control the moves left to it instead of forty.
  const std::int64_t none = std::int64_t{DEFAULTMAXTIME} * 1000;
  const TurnLimitCase cases[] = {
      {"time 30000", 0, 7636},
      {"time 100", 0, 25},  // a second left: whole seconds gave 0
      {"time 0", 0, 0},
      {"time -5000", 0, 0},
      {"level 0 0:30 0", 0, 763},  // before any time: the base
      {"level 0 0:30 0.5", 0, 763 + 375},
      {"level 0 1.5 0", 0, 2290},  // 90 s
      {"level 0 2 12\ntime 12000", 0, 3054 + 9000},
      {"level 0 1 1\ntime 6000", 7, 1527 + 750},
      {"level 40 5 0", 0, 7636},
      {"level 40 5 0", 1, 7636},  // black's first move: 40 left as well
      {"level 40 5 0\ntime 30000", 2, 7832},   // 39 left
      {"level 40 5 0\ntime 30000", 78, 305454},  // the last before the control
      {"level 40 5 0\ntime 30000", 80, 7636},  // a new control: 40 again
      {"level 40 5 0\nst 10", 0, 10000},
      {"st 0", 0, 0},
      {"time 30000\nsd 3", 0, none},
      {"time 30000\nset_depth 3", 0, none},
      {"time 30000\nst 2\nlevel x\ntime x\ntime 1e9\nst 1e9", 0, 2000},  // unreadable: nothing changes
  };
  for (const TurnLimitCase& c : cases) {
    SCOPED_TRACE(c.commands + " at ply " + std::to_string(c.ply));
    Engine e;
    interpret(c.commands + "\n");
    EXPECT_EQ(xboardtime(xboardclock, c.ply).target, c.limit);
  }
  // -t N: N seconds.
  for (const int seconds : {0, 5}) {
    Engine e;
    char arg[8];
    std::snprintf(arg, sizeof arg, "-t%d", seconds);
    char* argv[] = {const_cast<char*>("qchess"), arg, nullptr};
    readoptions(2, argv);
    EXPECT_EQ(xboardtime(xboardclock, 0).target, seconds * 1000);
  }
}

// ---- help and version ------------------------------------------------------------------

struct InfoCase {
  std::vector<std::string> args;
  bool usage;  // --help's text, else --version's line
};

TEST(Help, HelpAndVersionAnswerWithoutAGame) {
  // The first of the two among the options answers; no banner, nothing read.
  const InfoCase cases[] = {
      {{"--help"}, true},           {{"-d", "-pW", "--help"}, true},
      {{"--help", "--version"}, true}, {{"--version"}, false},
      {{"-t5", "--version", "--help"}, false},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Session s = run(c.args, "e2e4\nquit\n");
    EXPECT_EQ(s.status, 0);
    if (!c.usage) {
      EXPECT_EQ(s.out, "qchess (Quorlen Chess) 2.6g\n");
      continue;
    }
    EXPECT_EQ(s.out.rfind("Usage: qchess ", 0), 0u) << s.out;
    for (const char* word : {" -S", " -d", " -pW", " -pC", " -pS", " -r", " -s", " -tSECONDS",
                             " -x", " --book FILE", " --help", " --version", " list", " go", " undo", " quit",
                             "man qchess"})
      EXPECT_NE(s.out.find(word), std::string::npos) << word;
    EXPECT_EQ(s.out.find("Quorlen"), std::string::npos);
    EXPECT_EQ(s.out.find("Qchess: enter move >"), std::string::npos);
  }
}

// --book FILE takes the next argument as its file: the computer's reply to
// 1.e4 comes from a one-entry book (e7e5), shown as a search line that says
// so; a book that cannot be used is told after the banner.
TEST(Book, ConsoleBookFromTheCommandLine) {
  const std::string path = ::testing::TempDir() + "reply.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("\x82\x3c\x9b\x50\xfd\x11\x41\x96\x0d\x24\x00\x01\x00\x00\x00\x00", 1, 16, f);
  std::fclose(f);
  for (const std::string& arg : {std::string("--book"), "--book=" + path}) {
    std::vector<std::string> args{arg};
    if (arg == "--book") args.push_back(path);
    args.push_back("-r");
    const Session s = run(args, "e2e4\nquit\n");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out.rfind(BANNER + "QRM resign de-activated\n", 0), 0u) << s.out;
    EXPECT_NE(s.out.find("\n0 0 0 0 e7e5 (book)\n\nmove e7e5\nNodes = 0 Hits = 0 Adds = 0\n"),
              std::string::npos)
        << s.out;
  }
  expectsession(run({"--book", path + ".gone", "-r"}, ""),
                BANNER + "book " + path + ".gone: cannot be opened; the search plays\n" +
                    "QRM resign de-activated\n" + PROMPT);
  const Session usage = run({"--book", path, "--help"}, "");
  EXPECT_EQ(usage.out.rfind("Usage: qchess ", 0), 0u) << usage.out;

  // xboard offers the book given on the command line as the option's value
  // and sends it back, as it sends every option at the start: the book stays.
  const Session x = run({"--book", path},
                        "xboard\nprotover 2\noption OwnBook=1\noption Book File=" + path +
                            "\nnew\npost\ne2e4\nquit\n");
  EXPECT_NE(x.out.find("feature option=\"Book File -file " + path + "\"\n"), std::string::npos)
      << x.out;
  EXPECT_NE(x.out.find("\n0 0 0 0 e7e5 (book)\n"), std::string::npos) << x.out;
}

// --search chooses the search for the console and xboard mode (Classic
// without it); xboard's Engine Settings show the choice and change it; the
// UCI mode starts with Full unless the command line chose.
TEST(Search, ChosenOnTheCommandLineAndInEngineSettings) {
  const std::string feature = "feature option=\"Search -combo ";
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string shown;  // the xboard feature's values after the input, "" for none
  } cases[] = {
      {{}, "xboard\nprotover 2\nquit\n", "*Classic /// Full"},
      {{"--search", "full"}, "xboard\nprotover 2\nquit\n", "Classic /// *Full"},
      {{"--search=classic"}, "xboard\nprotover 2\nquit\n", "*Classic /// Full"},
      {{}, "xboard\noption Search=Full\nprotover 2\nquit\n", "Classic /// *Full"},
      {{}, "xboard\noption Search=Fast\nprotover 2\nquit\n", "*Classic /// Full"},
  };
  for (const auto& c : cases) {
    const Session s = run(c.args, c.input);
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.out.find(feature + c.shown + "\"\n"), std::string::npos) << s.out;
  }
  EXPECT_NE(run({}, "xboard\noption Search=Fast\nquit\n").out.find("# error: option Search takes Classic or Full\n"),
            std::string::npos);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--search"}, {"--search", "fast"}, {"--search="}})
    EXPECT_EQ(run(bad, "").status, 2) << bad.back();
  // The UCI mode's own default, and the command line's choice over it: a
  // search to depth 4 is the documented one only with Classic.
  const auto nodesat4 = [](const std::vector<std::string>& args) {
    const Session s = run(args, "uci\nposition startpos\ngo depth 4\n");
    const std::size_t at = s.out.rfind("info depth 4 ");
    return at == std::string::npos ? std::string() : s.out.substr(at, s.out.find(" nps", at) - at);
  };
  const std::string full = nodesat4({}), classic = nodesat4({"--search", "classic"});
  EXPECT_FALSE(full.empty());
  EXPECT_NE(full, classic);
  EXPECT_EQ(nodesat4({"--search", "full"}), full);
}

struct ArgumentCase {
  std::vector<std::string> args;
  int status;          // 2: refused before the game, nothing on standard output
  std::string said;    // the first line on standard error, "" for none
  std::string messages;  // a game that starts: what comes between the banner and the prompt
};

TEST(Arguments, RefusedOrPassedOverOnStandardError) {
  // What cannot be read ends the run with the usage and status 2; what the
  // manual says is ignored gets a warning and the game starts as before.
  const ArgumentCase cases[] = {
      {{"--bogus"}, 2, "qchess: unknown option --bogus", ""},
      {{"--hash", "abc"}, 2, "qchess: unknown option --hash", ""},
      {{"--hel"}, 2, "qchess: unknown option --hel", ""},
      {{"-r", "--helpme"}, 2, "qchess: unknown option --helpme", ""},
      {{"-pX"}, 2, "qchess: unknown option -pX", ""},
      {{"-p"}, 2, "qchess: unknown option -p", ""},
      {{"-tabc"}, 2, "qchess: cannot read -tabc: -t takes whole seconds, as in -t10", ""},
      {{"-t-5"}, 2, "qchess: cannot read -t-5: -t takes whole seconds, as in -t10", ""},
      {{"-t5x"}, 2, "qchess: cannot read -t5x: -t takes whole seconds, as in -t10", ""},
      {{"-t", "5"}, 2, "qchess: cannot read -t: -t takes whole seconds, as in -t10", ""},
      {{"--book"}, 2, "qchess: --book needs a file", ""},
      {{"--x\x1b[2J"}, 2, "qchess: unknown option --x\\x1b[2J", ""},
      {{"-d", "-t-5", "--help"}, 2, "qchess: cannot read -t-5: -t takes whole seconds, as in -t10", ""},
      {{"-h"}, 0, "qchess: warning: unknown option -h ignored", ""},
      {{"-version", "-r"}, 0, "qchess: warning: unknown option -version ignored", "QRM resign de-activated\n"},
      {{"-dx"}, 0, "qchess: warning: -dx read as -d, the rest ignored", "QRM draw claim de-activated\n"},
      {{"foo", "--bogus"}, 0, "qchess: warning: foo is no option: it and the arguments after it are ignored", ""},
      {{"foo", "--help"}, 0, "qchess: warning: foo is no option: it and the arguments after it are ignored", ""},
      {{"-r", "-d"}, 0, "", "QRM resign de-activated\nQRM draw claim de-activated\n"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Session s = run(c.args, "");
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.err.substr(0, s.err.find('\n')), c.said) << s.err;
    if (c.status == 2) {
      EXPECT_EQ(s.out, "");
      EXPECT_NE(s.err.find("\nUsage: qchess [-S] [-d] "), std::string::npos) << s.err;
    } else {
      expectsession(s, BANNER + c.messages + PROMPT);
    }
  }
}

// The help command's text: what one "help" at the first prompt prints.
std::string helptext() {
  const Session s = run({}, "help\n");
  EXPECT_EQ(s.out.rfind(BANNER + PROMPT, 0), 0u);
  const std::size_t from = (BANNER + PROMPT).size();
  if (s.out.size() < from + PROMPT.size()) return "";
  return s.out.substr(from, s.out.size() - from - PROMPT.size());
}

TEST(Help, CommandListsEveryCommandOnceAndTheGameGoesOn) {
  const std::string text = helptext();
  ASSERT_FALSE(text.empty());
  // A line of how to type a move, then one line for each command, led by the
  // word as it is typed.
  std::vector<std::string> words;
  for (std::size_t p = text.find('\n') + 1; p < text.size();) {
    const std::size_t e = text.find('\n', p);
    ASSERT_NE(e, std::string::npos);
    words.push_back(text.substr(p, text.find(' ', p) - p));
    p = e + 1;
  }
  const std::set<std::string> listed(words.begin(), words.end());
  EXPECT_EQ(listed.size(), words.size()) << "a command listed twice";
  const std::set<std::string> known{
      "list", "go",   "self", "back", "undo",   "black",     "white", "new",
      "protover", "force", "quit", "easy", "hard", "ping", "set_depth", "st",
      "time", "level", "sd",   "otim", "result", "xboard",  "help", "remove", "edit",
      "setboard", "variant"};
  EXPECT_EQ(listed, known);

  // Each command typed as its line shows it, with 1 for every number, is a
  // command, not an unknown word: no error line. Edit mode ends with ".".
  std::string script = "sd 1\n";
  for (std::size_t p = text.find('\n') + 1; p < text.size(); p = text.find('\n', p) + 1) {
    std::string form = text.substr(p, text.find("  ", p) - p);
    if (form == "quit") continue;
    for (char& c : form)
      if (c >= 'A' && c <= 'Z') c = '1';
    script += form + (form == "edit" ? "\n.\n" : "\n");
  }
  const Session all = run({}, script + "quit\n");
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out.find("Error (unknown command)"), std::string::npos) << all.out;

  // The call goes on with its move list; in xboard mode help is an unknown
  // word, passed over in silence.
  expectsession(run({}, "help\nlist\nhelp\nquit\n"),
                BANNER + PROMPT + text + PROMPT + WHITELIST + PROMPT + text + PROMPT);
  expectsession(run({}, "xboard\nhelp\nping 3\n"),
                BANNER + PROMPT + "feature done=0\n\n\npong 3\n\n");
}

// ---- the clock commands, seen through a search ---------------------------------------

struct ClockCase {
  std::string commands;
  long step;    // seconds the clock moves at every reading
  int maxtime;  // what the commands leave
  int maxdepth;
  const char* exit;  // the closing line of the search
};

TEST(Xboard, ClockCommandsSetTheSearchLimits) {
  // The computer opens with white under a clock that moves by step at every
  // reading; the root search reads it once per root move, 20 of them here.
  // A fixed limit of at most 20 steps ends the search after depth 1, at most
  // 40 after depth 2; beyond that depth 3 is cut at the root move that
  // reaches it. Under the clock an iteration starts only when it is expected
  // to end by twice the move's target (about a thirtieth of the clock), as
  // in the UCI mode. sd and set_depth bring back the unlimited time.
  const ClockCase cases[] = {
      {"st 0", 1, 0, 32, "2.20"},
      {"st 10", 1, 10, 32, "2.20"},
      {"st 20", 1, 20, 32, "2.20"},
      {"st 21", 1, 21, 32, "3.20"},
      {"st 21\nsd 1", 1, DEFAULTMAXTIME, 1, "2.20"},
      {"st 5\nsd 2", 1, DEFAULTMAXTIME, 2, "3.20"},
      {"st 5\nset_depth 2", 1, DEFAULTMAXTIME, 2, "3.20"},
      {"time 100", 1, 0, 32, "2.20"},
      {"time 30000", 1, 7, 32, "2.20"},
      // 825 s give a target of 27.2 s: depth 2, expected to end at 105 s, is
      // not started. 1600 s give 52.8 s: depths 2 and 3 are, and depth 3
      // ends past the target.
      {"time 82500", 1, 21, 32, "2.20"},
      {"time 160000", 1, 40, 32, "4.20"},
      // A command whose number cannot be read changes nothing.
      {"st 21\ntime", 1, 21, 32, "3.20"},
      {"st 21\ntime 82500abc\ntime 1e9\nst 1e9\nst 5x", 1, 21, 32, "3.20"},  // more than a number
      {"st 1\nsd abc", 1, 1, 32, "2.20"},
      {"st 21\nst\nst abc\ntime abc\nlevel x\nlevel 40\nsd\nset_depth", 1, 21, 32, "3.20"},
      {"sd 2\nst\ntime x\nlevel\nsd x\nset_depth x", 1, DEFAULTMAXTIME, 2, "3.20"},
      {"time 30000\notim 500", 1, 7, 32, "2.20"},
      {"time -5000", 1, -1, 32, "2.20"},  // truncated toward zero
      {"level 40 5 0", 1, 0, 32, "2.20"},
      // The base in minutes, the increment in seconds: 30 s give 763 ms, two
      // minutes and 30 s a move 25.6 s.
      {"level 0 0:30 0", 1, 0, 32, "2.20"},
      {"level 0 2 30", 1, 0, 32, "2.20"},
      {"level 40", 1000, DEFAULTMAXTIME, 4, "5.20"},  // no base time: nothing changes
      // The product with 14 is taken on 64 bits: 50909, not a negative limit;
      // the clock in ms too: a target of 66000 s.
      {"time 200000000", 1000, 50909, 32, "5.20"},
      // Past the int range the number reads as INT_MAX: 546632.
      {"time 99999999999", 10000, 546632, 32, "5.20"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.commands);
    Engine e(c.step);
    e.xboardmode = true;
    xboard = 1;
    interpret(c.commands + "\n");  // the limits as the program's interpreter leaves them
    xboard = 0;
    EXPECT_EQ(maxtime, c.maxtime);
    EXPECT_EQ(maxdepth, c.maxdepth);
    e.command();  // go
    const std::string search = e.think();
    const std::size_t commandlines =
        static_cast<std::size_t>(std::count(c.commands.begin(), c.commands.end(), '\n') + 1);
    std::string expected = BANNER + PROMPT + "feature done=0\n" + std::string(commandlines, '\n');
    if (c.commands.find("set_depth 2") != std::string::npos)
      expected += "maximum search depth is 2 plies\n";
    expected += "\n" + search + "\n";
    const Session s = run({}, "xboard\n" + c.commands + "\ngo\n", c.step);
    expectsession(s, expected);
    EXPECT_NE(s.out.find("Exit move = " + std::string(c.exit) + "\n"), std::string::npos);
  }
}

// ---- xboard sessions -------------------------------------------------------------------

TEST(Xboard, HandshakeMovesAndUndo) {
  Engine e;
  e.xboardmode = true;
  e.play("e2e4");
  maxdepth = 2;
  const std::string reply = e.think();
  // Every line read is preceded by its prompt, an empty line; time, otim,
  // sd and the two bad moves say nothing else.
  std::string expected = BANNER + PROMPT + "feature done=0\n" + "\n" + FEATURES + "\n" +
                         "pong 17\n" + std::string(6, '\n') + reply;
  // The undos take back the reply and e2e4, with no board; in force mode
  // e2e4 and e7e5 are then legal again.
  expected += std::string(3, '\n') + "pong 0\n" + std::string(4, '\n');
  const Session s = run({}, "xboard\nprotover 2\nping 17\ntime 30000\notim 2500\nsd 2\nE2E4\n"
                            "e2e5\ne2e4\nundo\nundo\nping\nforce\ne2e4\ne7e5\nquit\ne2e4\n");
  expectsession(s, expected);
}

TEST(Xboard, FrontEndGame) {
  // What a front end sends before its first move: the commands this program
  // does not know are passed over in silence, "new" draws new keys and the
  // time limit follows "time". The clock moves by a second at every reading,
  // so the reply stops after its first iteration (7 seconds, 20 root moves).
  Engine e(1);
  e.xboardmode = true;
  e.renew();
  e.play("e2e4");
  xboard = 1;
  interpret("level 40 5 0\ntime 30000\n");
  xboard = 0;
  const std::string reply = e.think();
  EXPECT_NE(reply.find("Exit move = 2.20\n"), std::string::npos);
  std::string expected = BANNER + PROMPT + "feature done=0\n" + "\n" + FEATURES;
  // hard and easy turn pondering on and off, without a word to the front end.
  expected += std::string(6 + 1 + 4, '\n') + reply;
  expected += "\n\n";  // the prompts of result and quit
  expectsession(run({}, lines({"xboard", "protover 2", "accepted done", "new", "random",
                               "level 40 5 0", "post", "hard", "easy", "name Tester",
                               "time 30000", "otim 30000", "e2e4", "result 1/2-1/2 {Draw}",
                               "quit", "e2e4"}),
                    1),
                expected);
}

TEST(Xboard, NoBoardAndSilentErrors) {
  // In xboard mode no board is printed, for the computer's turn neither.
  Engine e;
  e.xboardmode = true;
  e.command();  // go
  maxdepth = 1;
  std::string expected = BANNER + PROMPT + "feature done=0\n\n\n\n\n";
  expected += e.think() + "\n";
  expectsession(run({}, "xboard\nsd 1\nfoo\nlist?\ngo\n"), expected);
}

// ---- turns, force mode and undo in the console ---------------------------------------

TEST(Console, ComputerRepliesThenUndoWalksBack) {
  Engine e;
  const std::string b0 = e.printout();
  e.undo();  // at ply 0: ignored, and no force mode
  maxdepth = 1;
  e.play("e2e4");
  const std::string b1 = e.printout();
  std::string expected = BANNER + PROMPT + PROMPT + PROMPT + b1;  // undo, sd 1, e2e4
  expected += b1;
  expected += e.think();
  const std::string b2 = e.printout();
  expected += b2 + PROMPT;
  // undo: back to the position after e2e4, black to move, force mode
  e.undo();
  EXPECT_EQ(e.printout(), b1);
  expected += b1 + PROMPT;
  e.undo();
  expected += b0 + PROMPT;
  e.undo();  // nothing left to take back: the next turn just prompts
  expected += consolemoves(e, "d2d4 d7d5") + PROMPT;
  e.command();  // go: the computer takes white, the side to move
  expected += e.printout();
  expected += e.think();
  expected += e.printout() + PROMPT;
  const Session s = run({}, "undo\nsd 1\ne2e4\nundo\nundo\nundo\nd2d4\nd7d5\ngo\n");
  expectsession(s, expected);
}

TEST(Console, UndoAfterReplyLetsTheHumanPlayTheComputersSide) {
  Engine e;
  maxdepth = 1;
  std::string expected = BANNER + PROMPT + PROMPT;
  e.play("e2e4");
  expected += e.printout() + e.printout();
  expected += e.think();
  expected += e.printout() + PROMPT;
  e.undo();
  expected += e.printout();
  expected += consolemoves(e, "e7e5 g1f3 b8c6") + PROMPT;  // no computer reply
  const Session s = run({}, "sd 1\ne2e4\nundo\ne7e5\ng1f3\nb8c6\n");
  expectsession(s, expected);
}

struct ForceCase {
  std::vector<std::string> args;
  std::string commands;
};

TEST(Console, ForceModeTakesNoComputerMove) {
  // force and result keep the call going; self ends the turn; -pS starts in
  // force mode, and wins over -pC. Both sides are then typed, and no
  // statistics appear.
  const ForceCase cases[] = {
      {{}, "force\n"}, {{}, "self\n"}, {{}, "result 0-1\n"}, {{"-pS"}, ""},
      {{}, "sd 1\nforce\n"}, {{"-pC", "-pS"}, ""},
  };
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.commands);
    Engine e;
    const std::size_t prompts = static_cast<std::size_t>(
        std::count(c.commands.begin(), c.commands.end(), '\n'));
    std::string expected = BANNER;
    for (std::size_t i = 0; i < prompts; ++i) expected += PROMPT;
    expected += consolemoves(e, "e2e4 e7e5 g1f3") + PROMPT;
    expectsession(run(c.args, c.commands + "e2e4\ne7e5\ng1f3\n"), expected);
  }
}

TEST(Console, GoAndBlackGoLetTheComputerTakeTheSideToMove) {
  // "black" or "white" at white's turn keeps the call going; "go" gives the
  // computer white, and the prompt then asks the human for black's move.
  for (const std::string& commands : {std::string("go\n"), std::string("black\ngo\n"),
                                      std::string("white\ngo\n")}) {
    SCOPED_TRACE(commands);
    Engine e;
    maxdepth = 1;
    std::string expected = BANNER + PROMPT;  // sd 1
    for (char ch : commands)
      if (ch == '\n') expected += PROMPT;
    e.command();
    expected += e.printout();
    expected += e.think();
    expected += e.printout() + PROMPT;
    expectsession(run({}, "sd 1\n" + commands), expected);
  }
}

TEST(Console, NewRebuildsTheMoveListForWhite) {
  // At black's turn "new" starts a game in the same call; the next move is
  // white's, checked against white's moves.
  Engine e;
  std::string expected = BANNER + PROMPT + consolemoves(e, "e2e4");
  e.renew();
  expected += PROMPT + PROMPT + PROMPT;  // new, force
  e.play("e2e4");
  expected += e.printout() + PROMPT + BLACKLIST + PROMPT;
  expectsession(run({}, "force\ne2e4\nnew\nforce\ne2e4\nlist\n"), expected);
}

// ---- promotion ---------------------------------------------------------------------------

// White's e-pawn reaches e7 with d8, e8 and f8 empty and the black king away.
const std::string TOE7 =
    "e2e4 d7d5 e4d5 e8d7 g1f3 d7d6 b1c3 d6c5 h2h3 c5b6 h3h4 e7e6 d5e6 f8b4 g2g3 d8d6 e6e7 a7a6";

TEST(Console, TypedPromotionPicksThePiece) {
  const std::pair<const char*, char> cases[] = {
      {"e7e8n", 'n'}, {"e7e8N", 'n'}, {"e7e82", 'n'}, {"e7e8b", 'b'}, {"e7e8B", 'b'},
      {"e7e83", 'b'}, {"e7e8r", 'r'}, {"e7e8R", 'r'}, {"e7e84", 'r'}, {"e7e8q", 'q'},
      {"e7e8Q", 'q'}, {"e7e85", 'q'}, {"e7e8", 'q'},  {"e7e8x", 'q'}, {"e7e8k", 'q'},
      {"e7e81", 'q'},
  };
  for (const auto& [typed, piece] : cases) {
    SCOPED_TRACE(typed);
    Engine e;
    std::string expected = BANNER + PROMPT + consolemoves(e, TOE7);
    e.play(std::string("e7e8") + piece);
    expected += PROMPT + e.printout() + PROMPT;
    const char upper = static_cast<char>(piece - 'a' + 'A');
    std::string row = "|r|n|b| |";
    row += upper;
    row += "| |n|r|\n";
    EXPECT_NE(expected.find(row), std::string::npos);
    expectsession(run({}, "force\n" + lines(split(TOE7)) + typed + "\n"), expected);
  }
}

TEST(Xboard, ComputerPromotionIsAnnouncedWithItsLetter) {
  Engine e;
  e.xboardmode = true;
  e.play(TOE7);
  e.command();  // go
  maxdepth = 3;
  const std::string reply = e.think();
  EXPECT_NE(reply.find("\nmove e7e8Q\n"), std::string::npos);
  std::string expected = BANNER + PROMPT + "feature done=0\n\n\n";
  expected += std::string(split(TOE7).size(), '\n') + "\n";  // the moves, sd 3
  expected += reply + "\n";
  expectsession(run({}, "xboard\nforce\n" + lines(split(TOE7)) + "sd 3\ngo\n"), expected);
}

// ---- game ends -------------------------------------------------------------------------

TEST(Adjudication, FoolsMateWhoeverMoves) {
  // Typed by the human for both sides: the mate is announced the same way.
  // A "go" afterwards finds no move for white: the board, the verdict again,
  // nothing searched and no resignation, then the prompt again.
  Engine e;
  maxdepth = 2;
  std::string expected = BANNER + PROMPT + PROMPT + consolemoves(e, "f2f3 e7e5 g2g4 d8h4");
  expected += "computer mates\n" + PROMPT;
  e.command();
  expected += e.printout() + "computer mates\n" + PROMPT;
  const Session s = run({}, "sd 2\nforce\nf2f3\ne7e5\ng2g4\nd8h4\ngo\nlist\n");
  expectsession(s, expected + "\n\n" + PROMPT);
  EXPECT_EQ(s.out.find("resign"), std::string::npos);
  EXPECT_EQ(s.out.find("\nmove "), std::string::npos);
}

TEST(Adjudication, ComputerMatesAsBlack) {
  Engine e;
  maxdepth = 2;
  std::string expected = BANNER + PROMPT + PROMPT + consolemoves(e, "f2f3 e7e5 g2g4");
  expected += PROMPT;
  e.command();
  const std::string before = e.printout();
  const std::string reply = e.think();
  EXPECT_NE(reply.find("\nmove d8h4\n"), std::string::npos);
  expected += before + reply + e.printout() + "computer mates\n" + PROMPT;
  // Force mode after the mate: the human's move is asked for, the list is empty.
  expectsession(run({}, "sd 2\nforce\nf2f3\ne7e5\ng2g4\ngo\nlist\n"), expected + "\n\n" + PROMPT);
}

struct ClaimCase {
  std::vector<std::string> args;
  std::string moves;
  bool claim;  // after the last move
};

std::string xboardforce(const std::vector<std::string>& args) {
  // Up to the prompt of the first move of "xboard", "force", moves...
  std::string s = BANNER;
  for (const std::string& a : args) {
    if (a[0] != '-') break;
    if (a == "-d") s += "QRM draw claim de-activated\n";
  }
  return s + PROMPT + "feature done=0\n\n\n";
}

const std::string ROOKSHUFFLE = "g1f3 g8f6 h1g1 h8g8 g1h1 g8h8 h1g1 h8g8 g1h1 g8h8";
const std::string EPSHUFFLE = "e2e4 g8f6 e4e5 d7d5 g1f3 f6g4 f3g1 g4f6 g1f3 f6g4 f3g1 g4f6";

TEST(Adjudication, ThreefoldRepetition) {
  const std::string shuffle = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8";
  const ClaimCase cases[] = {
      // The initial position at plies 0, 4 and 8 counts twice only: the scan
      // stops at the fifty-move base, 1 at the start.
      {{}, shuffle, false},
      {{}, shuffle + " g1f3", true},
      {{"-d"}, shuffle + " g1f3", false},
      {{"foo", "-d"}, shuffle + " g1f3", true},
      // In mid-game the base is the ply after the last pawn move, and counts.
      {{}, "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1", false},
      {{}, "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1 c6b8", true},
      // The pieces stand as after 1.Nf3 Nf6 at plies 2, 6 and 10, but the
      // king-side rights went with the rooks' first moves: at ply 10 the
      // position has stood twice; the rook positions reach three at ply 12.
      {{}, ROOKSHUFFLE, false},
      {{}, ROOKSHUFFLE + " h1g1", false},
      {{}, ROOKSHUFFLE + " h1g1 h8g8", true},
      // The first occurrence, at ply 4, carries the right to take d5 en
      // passant; the later two do not.
      {{}, EPSHUFFLE, false},
      {{}, EPSHUFFLE + " g1f3", true},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.moves);
    const std::vector<std::string> moves = split(c.moves);
    const Session s = run(c.args, "xboard\nforce\n" + lines(moves) + "ping 5\n");
    std::string want = xboardforce(c.args) + std::string(moves.size() - 1, '\n');
    // xboard mode: the protocol's result line in place of the console's two.
    if (c.claim) want += "1/2-1/2 {Draw by repetition}\n";
    want += "\npong 5\n\n";
    expectsession(s, want);
  }
}

// The moves after 1.e4 e5 of a game in which no pawn moves, nothing is
// captured, nobody is checked and no position comes back; worked out with the
// program's seed, so that its keys tell the positions apart the same way.
bool quietsearch(int side, int count, std::set<int>& seen, std::vector<std::string>& line) {
  if (count == 0) return true;
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  for (int i = 0; i <= list.last; ++i) {
    const Move m = list.moves[i];
    if (m.captured != 0 || m.piece == PAWN || (m.piece == KING && std::abs(m.to - m.from) == 2))
      continue;
    const Header saved = board.h;
    playmove(side, m);
    const int other = opponent[side];
    bool found = false;
    if (seen.count(board.h.transindex) == 0 && !incheck(other, piecetable[other][0])) {
      seen.insert(board.h.transindex);
      line.push_back(squarename(m.from) + squarename(m.to));
      found = quietsearch(other, count - 1, seen, line);
      if (!found) line.pop_back();
    }
    unplaymove(side, m);
    board.h = saved;
    if (found) return true;
  }
  return false;
}

std::vector<std::string> quietline(int count) {
  Engine e;
  e.play("e2e4 e7e5");
  std::set<int> seen{board.h.transindex};
  std::vector<std::string> line;
  quietsearch(e.side(), count, seen, line);
  return line;
}

TEST(Adjudication, FiftyMoveRule) {
  const std::vector<std::string> quiet = quietline(100);
  ASSERT_EQ(quiet.size(), 100u);
  for (const std::size_t n : {99u, 100u}) {
    for (const bool claims : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (claims ? "" : " -d"));
      const std::vector<std::string> args = claims ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"-d"};
      std::vector<std::string> moves{"e2e4", "e7e5"};
      moves.insert(moves.end(), quiet.begin(), quiet.begin() + static_cast<long>(n));
      std::string expected = xboardforce(args) + std::string(moves.size(), '\n');
      if (claims && n == 100) {
        expected.pop_back();
        expected += "1/2-1/2 {50 move rule}\n\n";
      }
      expectsession(run(args, "xboard\nforce\n" + lines(moves)), expected);
    }
  }
}

TEST(Adjudication, Stalemate) {
  // The shortest known stalemate; white's last move is typed against the
  // computer playing black, whose turn never comes: force mode follows.
  const std::string line =
      "e2e3 a7a5 d1h5 a8a6 h5a5 h7h5 h2h4 a6h6 a5c7 f7f6 c7d7 e8f7 d7b7 d8d3 b7b8 d3h7 b8c8 f7g6";
  for (const bool claims : {true, false}) {
    SCOPED_TRACE(claims);
    Engine e;
    std::string expected = BANNER + (claims ? "" : "QRM draw claim de-activated\n") + PROMPT;
    expected += consolemoves(e, line) + PROMPT;  // black
    expected += consolemoves(e, "c8e6");
    expected += (claims ? "Draw\n" : "") + PROMPT + "\n\n" + PROMPT;
    expectsession(run(claims ? std::vector<std::string>{} : std::vector<std::string>{"-d"},
                      "force\n" + lines(split(line)) + "black\nc8e6\nlist\n"),
                  expected);
  }
}

// What the adjudicator writes after a move, with the side now to move; over
// tells whether the game has ended.
std::string verdict(const Engine& e, bool& over) {
  const int side = e.side();
  std::string s;
  over = false;
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  if (list.last < 0) {
    over = true;
    if (incheck(side, piecetable[side][0]))
      s += "computer mates\n";
    else if (draw_claim)
      s += "Draw\n";
  }
  if (!draw_claim) return s;
  const Header& h = board.h;
  if (h.ply - h.fiftybase >= 100) {
    over = true;
    return s + "Claim a draw! - 50 moves rule\nDraw\n";
  }
  // The position itself must have stood three times, not just its key.
  const std::vector<std::string>& past = e.seen();
  int seen = 0;
  for (int k = h.ply; k >= h.fiftybase; k -= 2)
    seen += past[static_cast<std::size_t>(k)] == past[static_cast<std::size_t>(h.ply)];
  if (seen >= 3) {
    over = true;
    s += "Claim a draw! - 3 fold repetition\nDraw\n";
  }
  return s;
}

TEST(Adjudication, SelfPlayToTheEnd) {
  // -pC with one iteration a move (-t0): the computer plays both sides,
  // every move with its statistics, until the game is decided; force mode
  // then asks the human.
  Engine e;
  setmovelimit(0);
  std::string expected = BANNER;
  for (;;) {
    expected += e.printout();
    bool moved = false;
    expected += e.think(&moved);
    if (!moved) break;  // resigned
    expected += e.printout();
    bool over = false;
    expected += verdict(e, over);
    if (over) break;
    ASSERT_LT(board.h.ply, MAXGAMEPLY);
  }
  expected += PROMPT;
  expectsession(run({"-pC", "-t0"}, ""), expected);
}

TEST(Adjudication, GameLimitIsADraw) {
  // Without claims a game can go on until the history is full; then it is
  // drawn, in force mode, and no further move is accepted. "white" before
  // the last move gives the computer the side to move after it, so only
  // force mode keeps it from searching.
  std::vector<std::string> moves;
  for (int i = 0; i < MAXGAMEPLY / 4; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) moves.emplace_back(m);
  const std::string last = moves.back();
  moves.pop_back();
  std::string expected = xboardforce({"-d"}) + std::string(moves.size() - 1 + 2, '\n');
  // Then the prompts of list (which shows no move), of g1f3 (refused without
  // a word) and of the end of input.
  expected += "1/2-1/2 {Game too long}\n" + std::string("\n") + "\n\n" + "\n" + "\n";
  expectsession(run({"-d"}, "xboard\nforce\n" + lines(moves) + "white\n" + last + "\nlist\ng1f3\n"),
                expected);
}

// ---- a front end's castling, retraction and set-up ---------------------------------------

TEST(Xboard, CastlesAfterARookLift) {
  // The a1 rook goes a3, h3, g3; the h1 rook and the king never moved, so
  // e1g1 is legal and the computer, playing black, answers it.
  const std::string line =
      "a2a4 a7a6 a1a3 b7b6 a3h3 c7c6 h3g3 d7d6 g1f3 e7e6 e2e3 f7f6 f1e2 g7g6";
  Engine e;
  e.xboardmode = true;
  e.play(line);
  EXPECT_EQ(board.h.castlek[WHITE], 1);
  e.play("e1g1");
  EXPECT_EQ(e.printout().substr(e.printout().size() - 2 * DASHES.size()),
            "| |N|B|Q| |R|K| |\n" + DASHES);
  maxdepth = 1;
  const std::string reply = e.think();
  const std::size_t moves = split(line).size();
  // Prompts: sd, the moves after the first, black, e1g1; after the reply one more.
  std::string expected = xboardforce({}) + std::string(1 + moves - 1 + 1 + 1, '\n') + reply + "\n";
  expectsession(run({}, "xboard\nforce\nsd 1\n" + lines(split(line)) + "black\ne1g1\n"),
                expected);
}

TEST(Xboard, RemoveTakesBackTheUsersMoveAndTheReply) {
  // The computer answers e2e4; remove goes back to the initial position with
  // white, the user, still on move and the computer still playing: d2d4 is
  // answered from the position after 1.d4 alone.
  Engine e;
  e.xboardmode = true;
  maxdepth = 1;
  e.play("e2e4");
  const std::string first = e.think();
  e.undo();
  e.undo();
  e.play("d2d4");
  const std::string second = e.think();
  std::string expected = BANNER + PROMPT + "feature done=0\n" + "\n\n" + first + "\n\n" +
                         second + "\n";
  expectsession(run({}, "xboard\nsd 1\ne2e4\nremove\nd2d4\n"), expected);
}

TEST(Console, RemoveNeedsTwoPliesAndKeepsForceMode) {
  // With one ply played remove is ignored (e7e5 is then black's move); with
  // two it goes back to white in force mode, prints the board once, and the
  // user types both sides again.
  Engine e;
  const std::string initial = e.printout();
  std::string expected = BANNER + PROMPT + consolemoves(e, "e2e4") + PROMPT;  // force, remove
  expected += consolemoves(e, "e7e5") + PROMPT;
  e.undo();
  e.undo();
  EXPECT_EQ(e.printout(), initial);
  expected += initial + consolemoves(e, "d2d4 d7d5") + PROMPT;
  expectsession(run({}, "force\ne2e4\nremove\ne7e5\nremove\nd2d4\nd7d5\n"), expected);
}

TEST(Xboard, EditSetsUpThePositionTheFrontEndShows) {
  // As a front end sends a position to an engine without setboard: clear,
  // white's pieces, switch colour, black's pieces, leave. King and rook at
  // home give the king-side right (e1g1 in the list); the computer then
  // plays white from there. An empty edit is no position: refused, kept.
  const std::string setup = "edit\n#\nKe1\nRh1\nPa2\nxa2\nPa2\nc\nKe8\nPh7\n.\n";
  const std::string whitelist =
      "\nh1h7 e1e2 e1f2 e1f1 e1d1 e1d2 e1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1g1 h1f1 a2a3 a2a4 \n";
  Engine e;
  e.xboardmode = true;
  e.load("4k3/7p/8/8/8/8/P7/4K2R w KQkq - 0 1");
  EXPECT_EQ(board.h.castlek[WHITE], 1);
  maxdepth = 1;
  const std::string reply = e.think();
  const std::size_t setuplines = static_cast<std::size_t>(std::count(setup.begin(), setup.end(), '\n'));
  // Every line read has its prompt, an empty line.
  std::string expected = BANNER + PROMPT + "feature done=0\n" + "\n" + FEATURES + "\n\n";
  expected += std::string(setuplines, '\n') + "\n" + whitelist;
  expected += std::string(4, '\n') + "tellusererror Illegal position\n";
  expected += "\n" + whitelist + "\n\n" + reply + "\n";
  expectsession(run({}, "xboard\nprotover 2\nnew\nforce\n" + setup + "list\n" +
                            "edit\n#\nKe1\n.\nlist\nsd 1\ngo\n"),
                expected);
}

TEST(Xboard, EditKeepsBlackOnMoveAndCannotBeUndone) {
  // For black to move a front end plays a2a3 in force mode first; the set-up
  // keeps black on move. There is no move before the set-up to take back.
  const std::string blacklist = "\ne8f8 e8e7 e8f7 e8d8 d7d6 d7d5 \n";
  std::string expected = xboardforce({}) + "\n" + std::string(7, '\n') + blacklist + "\n";
  expected += "\n" + blacklist + "\n";
  expectsession(run({}, "xboard\nforce\na2a3\nedit\n#\nKe1\nc\nKe8\nPd7\n.\nlist\nundo\nlist\n"),
                expected);
}

TEST(Xboard, EditAfterBlackPutsBlackOnMove) {
  // Without a white pawn on a2 a front end names the side to move with
  // black (then force) right before edit. Black's move is then taken, and go
  // has the computer answer for white from the position set up.
  Engine e;
  e.xboardmode = true;
  e.load("4k3/p7/8/2P5/8/8/8/4K3 b - - 0 1");
  e.play("a7a6");
  maxdepth = 1;
  const std::string reply = e.think();
  std::string expected = BANNER + PROMPT + "feature done=0\n" + std::string(14, '\n');
  expected += "\ne8f8 e8d7 e8e7 e8f7 e8d8 a7a6 a7a5 \n\n";
  // black gave the computer black: the statistics follow black's move.
  expected += "Nodes = 0 Hits = 0 Adds = 0\nNodes per second = 0\n\n\n" + reply + "\n";
  expectsession(run({}, "xboard\nnew\nforce\nsd 1\nblack\nforce\nedit\n#\nKe1\nPc5\nc\nKe8\nPa7\n.\n"
                        "list\na7a6\nwhite\ngo\n"),
                expected);
}

}  // namespace
