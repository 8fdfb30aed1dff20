// libFuzzer target: arbitrary bytes as standard input to the command
// interpreter and the game loop, one fresh game per input.
//
// The loop ends only through exit() (quit, or end of input). The build links
// with --wrap=exit, so inside an input exit() jumps back here instead; the
// frames it skips (gameloop, playermove) hold only trivially destructible
// locals, so the jump is well defined. Searches are kept shallow by wrapping
// think: the driver is under test, not the search's speed. An input
// whose first byte is '-' starts with a line of command-line options.
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "search/search.h"

namespace {

std::jmp_buf backtoharness;
bool ininput = false;
int inputfd = -1;

// A clock that stands still: same keys for the same input, no time-outs.
std::time_t frozen(std::time_t* t) {
  const std::time_t v = 1000000000;
  if (t) *t = v;
  return v;
}

// The words of the first line, as main would get them.
struct Arguments {
  char words[16][32] = {};
  char* argv[17] = {};
  int argc = 1;
};

// Takes the options line off the front of the input; returns its length.
std::size_t optionsline(const std::uint8_t* data, std::size_t size, Arguments& a) {
  static char name[] = "qchess";
  a.argv[0] = name;
  if (size == 0 || data[0] != '-') return 0;
  std::size_t i = 0;
  while (i < size && data[i] != '\n') {
    while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
    std::size_t n = 0;
    char spare[32];  // words past the sixteenth are read and dropped
    char* w = a.argc < 17 ? a.words[a.argc - 1] : spare;
    while (i < size && data[i] != ' ' && data[i] != '\t' && data[i] != '\n') {
      if (n < sizeof a.words[0] - 1 && data[i] != '\0') w[n++] = static_cast<char>(data[i]);
      ++i;
    }
    if (n > 0 && a.argc < 17) a.argv[a.argc++] = w;
  }
  return i < size ? i + 1 : i;
}

// What static initialisation and main's start-up give the real program.
void freshstart(Arguments& a) {
  player = WHITE;
  compplayer = BLACK;
  selfplay = 0;
  nocomp = 0;
  playing = 1;
  xboard = 0;
  disppv = 1;
  dispboard = 1;
  maxdepth = 4;
  maxtime = DEFAULTMAXTIME;
  timeleft = 0;
  draw_claim = 1;
  do_resign = 1;
  end_game = 0;
  lst = 0;
  et = 0;
  nps = 0;
  bmove = Move{};
  firstline = true;
  post = 1;
  analysing = analysisidle = false;
  resigncounter = 0;
  resetinput();
  setwholelines(false);
  stoptest = nullptr;  // an input may have ended inside a search
  running = SearchRequest{};
  std::signal(SIGINT, catch_sigint);
  readoptions(a.argc, a.argv);
  std::memset(oldmoves, 0, sizeof oldmoves);
  std::memset(flaglist, 0, sizeof flaglist);
  std::memset(sv, 0, sizeof sv);  // built before the first search, read by every move
  std::memset(minefield, 0, sizeof minefield);
  startgame();
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (ininput) std::longjmp(backtoharness, 1);
  __real_exit(status);
}

SearchResult __real__Z5thinkRK13SearchRequest(const SearchRequest& request)
    __asm__("__real__Z5thinkRK13SearchRequest");
extern "C" SearchResult __wrap__Z5thinkRK13SearchRequest(const SearchRequest& request) {
  SearchRequest shallow = request;
  if (shallow.depth > 2) shallow.depth = 2;
  return __real__Z5thinkRK13SearchRequest(shallow);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  clocksource = frozen;
  inputfd = memfd_create("qchess-input", 0);
  if (inputfd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input becomes file descriptor 0 from its first byte.
  Arguments args;
  const std::size_t skip = optionsline(data, size, args);
  data += skip;
  size -= skip;
  if (ftruncate(inputfd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(inputfd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (dup2(inputfd, 0) < 0) std::abort();
  std::clearerr(stdin);
  std::fseek(stdin, 0, SEEK_SET);

  freshstart(args);
  ininput = true;
  if (setjmp(backtoharness) == 0) gameloop();
  ininput = false;
  return 0;
}
