// Game driver: start-up, game loop and history, board printout, command
// interpreter and game-end adjudication.
#pragma once

#include <cstdint>
#include <ctime>

#include "board/board.h"

// ---- switches and counters of the game ---------------------------------------------

extern int player;       // side to move
extern int compplayer;   // colour the computer plays
extern int selfplay;     // the computer plays both sides
extern int nocomp;       // force mode
extern int playing;      // the game loop runs
extern int xboard;       // xboard protocol mode
extern int disppv;       // print search and statistics lines
extern int dispboard;    // print the board after every move
extern int maxdepth;     // deepest root iteration
extern int maxtime;      // seconds for one computer move
extern int timeleft;     // the running search may go on
extern int draw_claim;   // the adjudicator claims draws
extern int do_resign;    // the root search may resign
extern int end_game;     // the game is over
extern std::time_t lst;  // clock at the start of the turn
extern int et;           // seconds of the last completed turn, never 0 once set
extern std::int64_t nps; // nodes per second of the last completed turn
extern Move bmove;       // the move of the current turn
extern bool firstline;   // no input line read yet (a first "uci" changes protocols)
extern int post;         // xboard mode: print the thinking lines (post, nopost)

inline constexpr int DEFAULTMAXTIME = 33554432;

// Hard ceilings on one computer move, in milliseconds of the steady clock, 0
// for none: one from the engine's own clock as the front end last sent it
// ("time"), one from a fixed time a move ("st"). They only catch searches the
// documented limits let run away; a search that keeps within them is untouched.
extern std::int64_t clockceiling;
extern std::int64_t stceiling;
void setclockceiling(int centiseconds);
void setstceiling(int seconds);
// The ceiling of the coming computer move: the smaller of those set, 0 for none.
std::int64_t moveceiling();

// ---- game history ----------------------------------------------------------------------

extern Move oldmoves[HISTORYROWS];     // move played from the position of each ply
extern Header flaglist[HISTORYROWS];   // header of the position of each ply

int repcount();

// A played position as the draw claim compares it: the squares, the side to
// move, the castling rights, and an en-passant capture that a pawn stands
// ready to make.
struct Position {
  unsigned char squares[64];  // [rank * 8 + file]: type, plus 6 for black; 0 empty
  unsigned char side;         // side to move; 0 in a row that stands for no known position
  unsigned char rights;       // castling rights: 1 K, 2 Q, 4 k, 8 q
  signed char epsquare;       // square of the pawn that may be taken en passant, else -1
  unsigned char unused;       // always 0, so that equal positions compare equal
  bool operator==(const Position&) const = default;
};
static_assert(sizeof(Position) == 68);

extern Position positionlist[HISTORYROWS];  // position of each ply, as recordandplay left it

// The position on the board with side to move.
Position currentposition(int side);
// How often the position on the board, side to move, has stood since the
// last capture or pawn move, the current occurrence included; positions are
// compared square by square, with rights and en passant.
int repetitions(int side);

// ---- driver functions ------------------------------------------------------------------

void inithash();
// A fresh game: keys, board, square tables, attack table; White to move.
void startgame();
// What "new" does: the computer plays Black, force mode and game over end,
// and a fresh game starts.
void resetgame();
void displayboard();
void catch_sigint(int sig);
Move playermove(int colour);
int evalgame(int colour);
// Start-up options; returns nothing, prints their messages.
void readoptions(int argc, char** argv);
// Runs the game loop until quit or end of input.
void gameloop();
// --help or --version among the options: prints the usage or the version and
// returns true (the caller then leaves without a game); false otherwise.
bool infooption(int argc, char** argv);
// The help command's list: the console and xboard commands, one a line.
void printcommands();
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
// During a search: reads what has come (with wait, blocks first) and shows
// every line not yet looked at to act: whole lines, or pieces of PIECE - 1.
void scaninput(bool wait, LineAction act);

// A whole piece (as readpiece takes one) waits in inbuf, after a look at
// what descriptor 0 has that does not wait.
bool piecewaiting();

// ---- analysis mode (xboard) ----------------------------------------------------------

extern bool analysing;      // analyze given, exit not yet
extern bool analysisidle;   // the search of this position ended by itself
// Searches the position, side to move, without a limit until a line needs
// the interpreter or the search ends by itself; plays nothing.
void analyse(int side);
// The stat01 line of the running or last analysis.
void printstat01();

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

// ---- UCI options ---------------------------------------------------------------------------

inline constexpr int OPTCHECK = 0, OPTSPIN = 1, OPTBUTTON = 2;
struct UciOption {
  const char* name;        // as the uci reply lists it; setoption ignores case
  int type;                // OPTCHECK, OPTSPIN or OPTBUTTON
  int defaultvalue;        // check: 0 or 1
  int min, max;            // spin
  int* value;              // where the value lives; nullptr for a button
  void (*onchange)(int);   // after a value was set (a button: pressed); may be nullptr
};
extern int uciponder;      // Ponder: the GUI may send go ponder
extern int ucianalyse;     // UCI_AnalyseMode: accepted, changes nothing
// The transposition table's size in MiB on this build, rounded: the Hash
// option's only value.
extern const int hashmb;

// The option lines of the uci reply.
void printoptions();
// setoption's arguments: name N [value V].
void setoption(const char* args);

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

// ---- UCI search output --------------------------------------------------------------------

// info depth D nodes N nps N time MS hashfull P: progress inside an iteration,
// and the last line before bestmove (then with seldepth).
void uciprogress(int depth, int seldepth, std::int64_t ms);
void ucicurrmove(int depth, const Move& m, int number);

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

// ---- the UCI front end -------------------------------------------------------------------

// Serves a UCI GUI for the rest of the run, starting with the answer to its
// "uci"; ends the program (status 0) on quit or at the end of input.
[[noreturn]] void uciloop();
// Puts the game into UCI mode: no search lines, statistics or resignation,
// the documented clock out of the way.
void ucisetup();
// Carries out one UCI command line (a search runs to its end, reading input
// on descriptor 0 meanwhile); false once quit was given.
bool ucicommand(const char* line);
