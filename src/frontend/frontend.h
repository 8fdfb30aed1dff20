// What every front end shares: the reader of standard input, single-write
// replies, the option table, the clock formula and the strength limit. The
// console/xboard driver and the UCI front end both use these; neither reaches
// into the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "search/search.h"

// Reads a decimal number the way sscanf's %d does, clamped to the int range.
// Advances p past what was read; false when no digits were found.
bool scanint(const char*& p, int& value);

// ---- standard input ----------------------------------------------------------------------

// One reader owns descriptor 0 for the whole run. Bytes wait in inbuf until
// they are taken; during a search the bytes before inkept are lines that wait
// for the search to end.
inline constexpr int INBUF = 1 << 16;
inline constexpr int PIECE = 256;  // the console reader's line: 255 bytes and the terminator
extern char inbuf[INBUF];
extern int inlen;         // bytes in inbuf
extern int inkept;        // bytes of the lines kept for after the search
extern bool inended;      // end of input (or a read error) seen
// Lines are whole (UCI: a carriage return before the newline goes, a line too
// long for the buffer is dropped with a message) rather than console pieces.
extern bool wholelines;

void resetinput();
// Reads what descriptor 0 has, at most most bytes; with wait, blocks until
// something comes or input ends.
void fillinput(bool wait, int most = INBUF);
// Takes the whole line at offset at into out (INBUF bytes), without its
// newline or carriage return; false while no newline has come.
bool takeline(int at, char* out);
// Takes a line as fgets reads one into size bytes: through the newline, at
// most size - 1 bytes, or the last bytes at the end of input; blocks until
// there is one. False at the end of input.
bool readpiece(char* out, int size);
// True: the line was dealt with and goes; false: it is kept for later.
using LineAction = bool (*)(const char* line);
// During a search: reads what has come and shows every line not yet looked
// at to act: whole lines, or pieces of PIECE - 1. With wait, and no such
// line held, blocks until more comes (or input ends) and shows that.
void scaninput(bool wait, LineAction act);

// A whole piece (as readpiece takes one) waits in inbuf, after a look at
// what descriptor 0 has that does not wait.
bool piecewaiting();

// ---- replies -------------------------------------------------------------------------------

// One line, written in a single write with its newline.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
// The move in coordinates, e7e8q for a promotion; 6 bytes with the terminator.
void movetext(const Move& m, char* out);
// The answer to the line "ping N": "pong N", 0 for a missing number.
void pong(const char* line);
// Input to be echoed in a reply: at most n bytes of p (fewer at a terminator)
// into out, every control byte written as \xHH, cut to fit size.
void printable(const char* p, std::size_t n, char* out, std::size_t size);

// ---- the lines of a search ------------------------------------------------------------------

// A score in centipawns, a pawn being 100.
inline int centipawns(int score) { return score * 100 / 125; }

// How many moves of the line (slots length down to 1) are legal in sequence
// for side from the position on the board.
int legalprefix(int side, const PvLine& pv, int length);
// The legal part of the line as words, each after a blank: " e2e4 e7e5".
void linewords(int side, const PvLine& pv, int length, char* out, std::size_t size);

// The best line of the running search as last reported (or the probe's mate
// line that replaced it), and its length: the line shown, and the ponder move.
extern PvLine bestline;
extern int bestlength;
// After an iteration: keeps its best line when it has one.
void keepline(const IterationReport& r);

// A mate score's distance, from the probe; kept for the rest of the search
// while the score's side stays the same: the best line's, and under MultiPV
// one for each root move's line.
struct MateCache {
  bool valid;
  int sign;        // the search's score: 1 mating, -1 mated
  Move first;      // first move of the search's line, from -1 for none
  int moves;       // the probe's answer: N, -N, or 0 for none
  bool exact;
  bool more;       // it ran out of nodes: more may prove more
  std::int64_t spent;  // the nodes it was given
  PvLine line;
};
extern MateCache matecache;
extern MateCache linecache[MAXROOTLINES];
extern int nlinecache;
// Before a search: no line, no distance known.
void resetlines();
// The probe's nodes under a time limit left ms away: want, or fewer when the
// limit is near (at a rate a probe keeps to on slow machines); 1 once it passed.
inline std::int64_t timedbudget(std::int64_t want, std::int64_t left) {
  constexpr std::int64_t perms = 1000;
  if (left <= 0) return 1;
  return left * perms < want ? left * perms : want;
}
// The distance to show for a mate score of side's search: N for a mate in N,
// -N for mated in N, 0 where none is established (the score then shows as
// centipawns). The probe's line, where it gives one that is legal, replaces
// the line shown: shown, a MultiPV line (its first move's mate), or without it
// bestline; a distance comes only with its line played out to the mate.
// budget: the nodes a probe may spend of the want it is asked for, asked only
// when one runs; allow: the root moves that count (all when null).
int matemoves(int side, int score, PvLine* shown, std::int64_t (*budget)(std::int64_t want),
              bool (*allow)(const Move&));

// ---- UCI options ---------------------------------------------------------------------------

inline constexpr int OPTCHECK = 0, OPTSPIN = 1, OPTBUTTON = 2, OPTSTRING = 3;
// How xboard mode offers a row: as an option of its own (a string as a file
// to choose with XBFILE), through the memory or the cores command, or not at
// all (the protocol has its own command).
inline constexpr int XBOPTION = 0, XBMEMORY = 1, XBCORES = 2, XBNONE = 3, XBFILE = 4;
struct UciOption {
  const char* name;        // as the uci reply lists it; setoption ignores case
  int type;                // OPTCHECK, OPTSPIN, OPTBUTTON or OPTSTRING
  int defaultvalue;        // check: 0 or 1
  int min, max;            // spin
  int* value;              // where the value lives; nullptr for a button and a string
  void (*onchange)(int);   // after a value was set (a button: pressed); may be nullptr
  char* text;              // a string's value, OPTIONTEXT bytes; its default is empty
  int xboardrole = XBOPTION;
};
inline constexpr int OPTIONTEXT = 1024;
extern int uciponder;      // Ponder: the GUI may send go ponder
extern int ucianalyse;     // UCI_AnalyseMode: accepted, changes nothing
// The default size of the transposition table in MiB on this build, rounded.
extern const int hashmb;

// The Hash option from either protocol (xboard's memory): the table of mb MiB,
// brought into the option's range; false, the table unchanged, when the
// memory cannot be had.
bool sethash(int mb);

// The option lines of the uci reply.
void printoptions();
// setoption's arguments: name N [value V].
void setoption(const char* args);

// xboard mode: a feature option="..." line for each row it offers.
void featureoptions();
// Opens the book at path as the Book File option would (without its message);
// false when it cannot be used.
bool usebook(const char* path);
// xboard's option command, its arguments NAME=VALUE (a button: NAME), set
// with the checks of setoption; its messages are comment lines.
void xboardoption(const char* args);
// xboard's memory and cores commands: the row of the role set to the number.
void xboardrow(int role, const char* number);

// ---- UCI time management -----------------------------------------------------------------

extern int moveoverhead;   // Move Overhead: ms lost in transit, taken off the clock
struct MoveTime {
  std::int64_t target;     // soft limit in ms: no iteration starts that would end past 2 target
  std::int64_t hard;       // hard limit in ms: the search stops inside the tree
};
// From the clock: the time left and the increment in ms, the moves to the
// next time control (0 when not given).
MoveTime clocktime(std::int64_t left, std::int64_t inc, int movestogo);
// From a fixed time for the move (go movetime).
MoveTime fixedtime(std::int64_t movetime);

// ---- playing strength ----------------------------------------------------------------------

// UCI_LimitStrength and UCI_Elo: below ELOMAX the UCI searches play weaker
// (the model is described in strength.cpp); otherwise nothing changes.
inline constexpr int ELOMIN = 800, ELOMAX = 1740;
extern int ucilimitstrength;  // UCI_LimitStrength: 0 or 1
extern int ucielo;            // UCI_Elo: ELOMIN to ELOMAX
struct IterationReport;

// The nodes a search gets at elo, and the widest random push to a root score.
std::int64_t strengthbudget(int elo);
int strengthpush(int elo);
// Before a search: the node limit it runs under (limit, 0 for none, or the
// budget of the set strength if that is smaller).
std::int64_t strengthnodes(std::int64_t limit);
// The running search has used its budget: it ends even while it ponders or
// runs under infinite (the answer still waits for ponderhit or stop).
bool strengthspent();
// After each iteration: keeps the root moves' scores.
void strengthnote(const IterationReport& r);
// After the search of side: may replace the move found by a weaker one.
void strengthpick(int side, Move& best);

