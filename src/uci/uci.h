// The UCI front end: the second protocol, entered when the first line the
// program reads is "uci".
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "frontend/lines.h"
#include "frontend/timeman.h"
#include "search/search.h"

// ---- the UCI front end -------------------------------------------------------------------

// Serves a UCI GUI for the rest of the run, starting with the answer to its
// "uci"; ends the program (status 0) on quit or at the end of input.
[[noreturn]] void uciloop();
// Puts the game into UCI mode: the position on the board, not over; every
// search's request says it prints nothing and never resigns.
void ucisetup();
// Carries out one UCI command line (a search runs to its end, reading input
// on descriptor 0 meanwhile); false once quit was given.
bool ucicommand(const char* line);

// ---- UCI search output --------------------------------------------------------------------

// info depth D nodes N nps N time MS hashfull P: progress inside an iteration,
// and the last line before bestmove (then with seldepth).
void uciprogress(int depth, int seldepth, std::int64_t ms);
void ucicurrmove(int depth, const Move& m, int number);


// ---- inside the front end: what its files share --------------------------------------

namespace uci {

extern int side;  // side to move in the position set up

// A legal move of the side to move, strictly as UCI writes it.
bool legalword(const char* word, Move& m);

struct Limits {
  std::int64_t start;     // clock when the time limits began (go, or ponderhit)
  std::int64_t begun;     // clock at go
  std::int64_t target;    // soft limit in ms, 0 for none
  std::int64_t hard;      // hard limit in ms, 0 for none
  std::int64_t nodes;     // node limit, 0 for none
  bool clock;             // time from the game clock
  bool infinite;          // bestmove only after stop
  bool pondering;         // go ponder, no ponderhit yet
  bool stop;              // stop or quit seen
  bool later;             // a go for after this search seen: the lines after it are its own
  bool quit;
  int rootply;
  std::int64_t lastreport;  // clock at the end of the previous complete iteration
  std::int64_t lastspan;    // length of the iteration before it
  std::int64_t lastinfo;    // clock at the last info line
  int depth;                // the iteration running
  int done;                 // the deepest complete iteration
  int score;                // its best score (single line), 0 under MultiPV
  MoveTime falling;         // the full search's limits while its score falls, else none
  int shownmoves;           // the mate distance the last line showed, 0 for none
  // A mate the probe proved, whatever the search scores: 1 the side to move
  // mates, -1 it is mated, 0 none; the lines after it show its distance.
  int held;
  bool solved;              // that distance is exact: no iteration more is needed
};

extern Limits lim;

// A mate the probe proved stands for a search score that does not show it:
// the search may not see it yet.
inline int heldscore(int score) {
  if (lim.held == 0 || (ismate(score) && (score > 0) == (lim.held > 0))) return score;
  return lim.held * MATESCORE;
}

// searchmoves: the root moves allowed.
extern Move allowed[MAXMOVES];
extern int nallowed;
bool rootallowed(const Move& m);

// How many moves of the line are legal in sequence from the root.
inline int legalprefix(const PvLine& pv, int length) { return ::legalprefix(side, pv, length); }
// The iteration hook: prints the iteration's lines; true to start another.
bool report(const IterationReport& r);
// After the search: the info line of the probe's mate distance for the last
// iteration's score, with the probe's line.
void reportmate(int moves);
// Runs one search for the side to move; true unless quit came in the meantime.
bool go(const char* p);

}  // namespace uci
