// Game driver: start-up, game loop and history, board printout, command
// interpreter and game-end adjudication.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "frontend/timeman.h"
#include "search/search.h"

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
// The last turn's time in milliseconds: the time tests compare it, the
// seconds above stay for the lines that show them.
extern std::int64_t etms;       // the last completed turn, never 0 once set
extern std::int64_t nps; // nodes per second of the last completed turn
extern Move bmove;       // the move of the current turn
extern bool firstline;   // no input line read yet (a first "uci" changes protocols)
extern int post;         // xboard mode: print the thinking lines (post, nopost)
extern int ponder;       // xboard mode: think on the opponent's time (hard, easy)

// The xboard clock as the commands set it (time, level, st, sd, -t).
extern XboardClock xboardclock;
// A fixed limit of whole seconds for every move (st, -t, and sd's none):
// maxtime and the clock's fixed limit, and the front end's clock no longer
// counts.
void setmovelimit(int seconds);
// The same in milliseconds (st 0.5), the seconds truncated.
void setmovelimitms(std::int64_t ms);


// Commands playermove returns as a Move whose from is negative; the game
// loop carries them out.
inline constexpr int GOCOMMAND = -2;       // go: the computer takes the side to move
inline constexpr int SELFCOMMAND = -3;     // self: force mode
inline constexpr int BACKCOMMAND = -4;     // back, undo: one half-move back
inline constexpr int REMOVECOMMAND = -5;   // remove: the user's move and the reply back
inline constexpr int ANALYSECOMMAND = -6;  // analyze, and analysis that goes on

// Depth caps: the deepest set_depth takes, and maxdepth under a clock or a
// fixed time a move, where the time ends the iterations first.
inline constexpr int SETDEPTHMAX = 25;
inline constexpr int TIMEDDEPTH = 32;

// ---- game history ----------------------------------------------------------------------

extern Move oldmoves[HISTORYROWS];     // move played from the position of each ply
extern Header flaglist[HISTORYROWS];   // header of the position of each ply

int repcount();
// The last move taken back (undo), then force mode; xboard's remove: the
// user's move and the reply go, the user stays on move.
void takeback();
void retract();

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
// computer ponders): CLOCKLINE, or CLOCKSET for a time that set the clock;
// 0 for any other word.
inline constexpr int CLOCKLINE = 1, CLOCKSET = 2;
int clockline(const char* line, const char* word);
int evalgame(int colour);
// The side to move has no legal move: mate or stalemate is announced as
// after a move and the game is over (force mode). False when it has one.
bool nomoveleft(int side);
// The command line before the game: -1 when the game starts; 0 after
// --help or --version (printed); 2 after an argument that cannot be read,
// told on standard error with the usage. Arguments passed over (after one
// that is no option, unknown letters, what follows a letter that takes no
// value) get a warning there.
int checkoptions(int argc, char** argv);
// Start-up options as checkoptions let them through; prints their messages.
void readoptions(int argc, char** argv);
// Runs the game loop until quit or end of input.
void gameloop();
// The usage: its first two lines (brief), or the whole of --help.
void printusage(std::FILE* to, bool brief);
// The help command's list: the console and xboard commands, one a line.
void printcommands();

// ---- the computer's search ------------------------------------------------------------

// The request's search. In xboard mode it prints the thinking lines in the
// protocol's units, and with limited (a move to be played) it keeps to the
// strength limit when one is set.
SearchResult computersearch(SearchRequest request, bool limited);
// The computer's turn that began at startms (steady clock) for side: the
// game's depth, the clock's limit for the move and its hard bound, the game's
// switches, and turnstop; the move-now request is cleared.
SearchRequest turnrequest(int side, std::int64_t startms);
// The limits of the computer's move at the current ply, counted from startms,
// into q: under the front end's clock in xboard mode the UCI mode's (its
// target and hard limit, and its rule for another iteration, for this search
// only), else the documented limit and its ceiling.
void movelimits(SearchRequest& q, std::int64_t startms);
// A line that comes while the computer thinks (quit, xboard's ?), and the
// stop test of the turn's search.
extern bool movenow;  // the front end asked for the move now
extern bool linekept;  // a line came during the search that waits for its end
bool midturn(const char* piece);
bool turnstop();

// ---- pondering (xboard) ----------------------------------------------------------------

struct Pondered {
  bool chosen;   // the search found a move
  Move answer;   // that move
  std::int64_t nodes, transhits, transadds;
  std::time_t hitclock;   // when the predicted move came
  std::int64_t hitms;
};
// The reply the computer's last line expects, when it is a legal move of the
// side to move now.
bool expectedreply(Move& reply);
// Thinks on the opponent's time: the reply is played and the computer's move
// after it searched, silently and without a limit, until a line comes. True
// on a hit; either way the board is as before.
bool ponderon(const Move& reply, Pondered& p);
// While a ponder search awaits the opponent's move: the move it expects, which
// its thinking lines show first (as xboard's ponder row takes them); else nullptr.
extern const char* pondershown;

// ---- hint and draw (xboard) ------------------------------------------------------------

// The score of the engine's last search of the game, in centipawns for its side.
extern int enginescore;
extern bool enginescored;
// "Hint: MOVE" with the move the engine expects of the side to move: the reply
// its last line expects, or a short silent search's move; nothing once the game is over.
void answerhint();
// "offer draw" when the engine's last score is within a small margin of 0 from
// the 30th move on, or neither side can mate; otherwise nothing.
void answerdraw();

// ---- analysis mode (xboard) ----------------------------------------------------------

extern bool analysing;      // analyze given, exit not yet
extern bool analysisidle;   // the search of this position ended by itself
// Searches the position, side to move, without a limit until a line needs
// the interpreter or the search ends by itself; plays nothing.
void analyse(int side);
// The stat01 line of the running search (analysis, the computer's move, pondering).
void printstat01();
