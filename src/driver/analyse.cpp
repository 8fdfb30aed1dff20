// xboard's analysis mode: the position on the board is searched without a
// limit, and again after every change to it, until exit. Nothing is played,
// claimed or resigned; the thinking lines are the whole answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "search/search.h"

bool analysing = false;
bool analysisidle = false;

namespace {

bool interrupted = false;    // a line came that the interpreter has to read

// A line that comes while the position is analysed: the answers that need
// no change of position are given at once; any other line stops the search
// and waits, and so does every line after it, so that their order holds.
bool midanalysis(const char* piece) {
  if (interrupted) return false;
  char word[PIECE];
  if (std::sscanf(piece, "%255s", word) != 1) return true;  // a blank line asks nothing
  if (std::strcmp(word, "quit") == 0) std::exit(0);
  if (std::strcmp(word, ".") == 0) {
    printstat01();
  } else if (std::strcmp(word, "ping") == 0) {
    pong(piece);  // nothing before it waits: the analysis is no pending command
  } else if (std::strcmp(word, "post") == 0) {
    post = 1;
  } else if (std::strcmp(word, "nopost") == 0) {
    post = 0;
  } else if (std::strcmp(word, "?") != 0) {  // ? asks for a move: there is none to play
    interrupted = true;
    return false;
  }
  return true;
}

bool analysisstop() {
  scaninput(false, midanalysis);
  // The front end has gone: the lines it left are read first, then the
  // interpreter meets the end of the input.
  if (inputended() && !interrupted) std::exit(0);
  return interrupted;
}

}  // namespace

void printstat01() {
  const RootProgress& r = rootprogress;
  const std::int64_t now = readms();
  say("stat01: %lld %lld %d %d %d", static_cast<long long>((now - r.startms) / 10),
      static_cast<long long>(nodes), r.depth, r.total - r.searched, r.total);
}

void analyse(int side) {
  interrupted = false;
  nodes = transhits = transadds = 0;
  MoveList list;
  list.last = -1;
  if (board.h.ply < MAXGAMEPLY) genmoves(side, list);
  if (list.last < 0) {
    // Mate, stalemate or a full history: nothing to search.
    rootprogress = RootProgress{0, 0, 0, readms()};
    analysisidle = true;
    return;
  }
  if (gamestate <= 2) updatesquaretable();
  // No limit, no resignation.
  SearchRequest q;
  q.side = side;
  q.lines = rootlines;
  q.print = disppv != 0;
  q.stop = analysisstop;
  q.full = searchfull != 0;
  computersearch(q, false);
  releaselines();  // the lines kept meanwhile are read by the interpreter now
  analysisidle = !interrupted;
}
