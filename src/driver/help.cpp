// What the program tells a newcomer: the usage of --help and of a bad
// argument, and the list of the help command.
#include <cstdio>

#include "driver/driver.h"
#include "frontend/reply.h"

namespace {

// One line a command, the words as the interpreter matches them.
constexpr const char* commandlines[] = {
    "Type a move as origin and destination square, e2e4; e7e8n promotes to a knight.",
    "list          the legal moves of the side to move",
    "go            the computer takes the side to move and moves now",
    "self          force mode, as force",
    "undo          take back one half-move and enter force mode",
    "back          the same as undo",
    "remove        take back your last move and the reply to it",
    "edit          set up a position: # clears, Pa4 places, xa4 empties, c changes colour, . ends",
    "setboard FEN  set up the position of a FEN, with its castling rights and en passant",
    "white         the computer plays White; leaves force mode",
    "black         the computer plays Black; leaves force mode",
    "new           a new game, you play White; the depth and time limits stay",
    "variant fischerandom  Chess960 until the next new (variant normal: standard chess)",
    "force         force mode: you enter the moves of both sides",
    "set_depth N   search N plies (1 to 25), no time limit",
    "sd N          search N plies, no time limit",
    "st N          search about N seconds a move, up to 32 plies",
    "time N        the computer's clock in centiseconds: a fortieth of it a move",
    "otim N        the opponent's clock (not used)",
    "level M B I   a clock (the time a move comes from time)",
    "ping N        answers pong N",
    "easy          answers easy (ponder off)",
    "hard          answers hard (ponder not implemented)",
    "protover N    the feature line",
    "xboard        xboard protocol mode for the rest of the run",
    "result R      the game is over: force mode",
    "help          this list",
    "quit          leave the program",
};

// The usage lines, which an error on the command line shows too.
constexpr const char usagelines[] =
    "Usage: qchess [-S] [-d] [-pW|-pC|-pS] [-r] [-s] [-tSECONDS] [-x] [--book FILE]\n"
    "              [--search full|classic]\n"
    "       qchess --help | --version\n";
// The long part of the help, kept apart from usagelines so that a short usage can leave it out.
// Adjacent literals join into one string, so each line carries its own \n and a comma between them
// would break the initializer. The figures are plain text that nothing ties to the code: the depth
// of 4 named under -tSECONDS repeats the initial value of maxdepth in driverdata.cpp, and a change
// there has to be made here by hand.
constexpr const char usage[] =
    "A chess engine for the console and for xboard front ends.\n"
    "\n"
    "Options, one per argument:\n"
    "  -d          never claim a draw\n"
    "  -pW         the computer plays White\n"
    "  -pC         the computer plays both sides\n"
    "  -pS         force mode: the computer moves only after go\n"
    "  -r          never resign\n"
    "  -tSECONDS   at most that many seconds a move (the depth limit, 4 at start, still holds)\n"
    "  -S, -s      print search lines, statistics and the board (the default)\n"
    "  -x          ignore the interrupt signal\n"
    "  --book FILE play the computer's moves from an opening book while it has them\n"
    "  --search full|classic\n"
    "              the full-strength search or the documented one (classic, the\n"
    "              default; the UCI mode starts with full)\n"
    "  --help      this text\n"
    "  --version   the name and version\n"
    "\n"
    "At the prompt: moves as e2e4 (e7e8n under-promotes), list, go, undo, new,\n"
    "set_depth N, st SECONDS, help for all commands, quit.\n"
    "A move is its first four characters and a fifth naming a piece; the rest\n"
    "of the word is passed over (e2e4x plays e2e4, a7a8k makes a queen).\n"
    "setboard and edit start play again after a finished game; a position set\n"
    "up without a legal move is announced as mate or stalemate at once.\n"
    "quit ends the program at once; at the end of the input a search under way\n"
    "is finished and its move announced first.\n"
    "\n"
    "A first line uci starts the UCI protocol for GUIs, with the options Hash\n"
    "(MB), Clear Hash, Threads (1), Ponder, MultiPV (1 to 64), Move Overhead\n"
    "(ms, 30), UCI_AnalyseMode, UCI_LimitStrength, UCI_Elo, OwnBook, Book File\n"
    "and Search (Full or Classic).\n"
    "\n"
    "The manual: man qchess (or man -l doc/qchess.6 in the source tree).\n";

}  // namespace

// The loop takes its bounds from the array, so a command added to commandlines is listed without a
// count to update, in the order of the entries. puts ends each entry with a newline, which is why
// the strings carry none; one written with \n would leave a blank line in the list. The output
// goes to standard output, with no choice of stream as in printusage.
void printcommands() {
  for (const char* l : commandlines) std::puts(l);
}

// usagelines goes out in both cases, and brief decides only whether the long text follows. fputs
// adds no newline, unlike the puts in printcommands, so both strings must end in their own; as
// usagelines ends in a single one, the long text starts on the very next line. The caller picks
// the stream, which lets the same text serve as requested help or as part of an error message.
void printusage(std::FILE* to, bool brief) {
  std::fputs(usagelines, to);
  if (!brief) std::fputs(usage, to);
}
