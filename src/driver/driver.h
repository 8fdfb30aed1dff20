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
// The limit and the turn's time in milliseconds: the time tests compare
// these, the seconds above stay for the lines that show them.
extern std::int64_t maxtimems;  // limit of one computer move
extern std::int64_t etms;       // the last completed turn, never 0 once set
extern std::int64_t nps; // nodes per second of the last completed turn
extern Move bmove;       // the move of the current turn
extern bool firstline;   // no input line read yet (a first "uci" changes protocols)
extern int post;         // xboard mode: print the thinking lines (post, nopost)
extern int ponder;       // xboard mode: think on the opponent's time (hard, easy)

inline constexpr int DEFAULTMAXTIME = 33554432;

// A fixed limit of whole seconds for every move (st, -t, and sd's none): both
// twins, and the front end's clock no longer counts.
void setmovelimit(int seconds);

// The front end's clock: what "time" said is left (centiseconds, -1 when
// the limit is fixed), and the time control "level" set.
extern int clockleftcs;
extern int clockmps;            // moves per control, 0 for all the game
extern std::int64_t clockincms; // increment a move
extern int clockstartply;       // ply at which the clock's move count starts
// A fortieth of the time left as the 14/55 fraction has it (with moves per
// control: spread over the movesleft up to the control instead), plus three
// quarters of the increment, in milliseconds.
std::int64_t clocklimit(std::int64_t leftcs, std::int64_t incms, int movesleft);
// The limit of a computer move at ply: fixed, or from the clock.
std::int64_t turnlimit(int ply);
// "MPS BASE INC" as level gives them: BASE in minutes or minutes:seconds,
// INC in seconds, fractions allowed (INC may be left out). False when
// unreadable; the values are then untouched.
bool readlevel(const char* args, int& mps, std::int64_t& basems, std::int64_t& incms);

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
// The hard bound of a computer move whose limit is limit ms: the ceiling, and
// under the front end's clock at most four times the limit; 0 for none.
std::int64_t turnceiling(std::int64_t limit);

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
// time and otim, as the interpreter carries them out (also while the
// computer ponders); false for any other word.
bool clockline(const char* line, const char* word);
int evalgame(int colour);
// The side to move has no legal move: mate or stalemate is announced as
// after a move and the game is over (force mode). False when it has one.
bool nomoveleft(int side);
// Start-up options; returns nothing, prints their messages.
void readoptions(int argc, char** argv);
// Runs the game loop until quit or end of input.
void gameloop();
// --help or --version among the options: prints the usage or the version and
// returns true (the caller then leaves without a game); false otherwise.
bool infooption(int argc, char** argv);
// The help command's list: the console and xboard commands, one a line.
void printcommands();

// ---- the computer's search ------------------------------------------------------------

// firstlevel for side. In xboard mode it prints the thinking lines in the
// protocol's units, and with limited (a move to be played) it keeps to the
// strength limit when one is set.
bool computersearch(int side, bool limited);

// ---- analysis mode (xboard) ----------------------------------------------------------

extern bool analysing;      // analyze given, exit not yet
extern bool analysisidle;   // the search of this position ended by itself
// Searches the position, side to move, without a limit until a line needs
// the interpreter or the search ends by itself; plays nothing.
void analyse(int side);
// The stat01 line of the running or last analysis.
void printstat01();
