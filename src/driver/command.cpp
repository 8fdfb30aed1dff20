// The command interpreter: console and xboard commands, and typed moves.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "frontend/timeman.h"
#include "uci/uci.h"

namespace {

// The line begins with the literal text (as a scanf format does, with no
// blanks skipped before it); p is left after it.
bool literal(const char*& p, const char* text) {
  const std::size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) return false;
  p += n;
  return true;
}

// "<text> %d": the number after the literal text at the start of the line.
bool readnumber(const char* line, const char* text, int& value) {
  const char* p = line;
  return literal(p, text) && scanint(p, value);
}

// The same when the number is the whole word: time 1e9 or time 5x is unreadable.
bool readwholenumber(const char* line, const char* text, int& value) {
  const char* p = line;
  int v = 0;
  if (!literal(p, text) || !scanint(p, v)) return false;
  if (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) == 0) return false;
  value = v;
  return true;
}

int scaledtime(int centiseconds) {
  const std::int64_t v = static_cast<std::int64_t>(centiseconds) * 14 / 55000;
  return static_cast<int>(v);  // |v| is far inside the int range
}

Move sentinel(int from) {
  Move m = emptymove;
  m.from = from;
  return m;
}

int promotionchoice(char c) {
  switch (c) {
    case 'n': case 'N': case '2': return KNIGHT;
    case 'b': case 'B': case '3': return BISHOP;
    case 'r': case 'R': case '4': return ROOK;
    case 'q': case 'Q': case '5': return QUEEN;
    default: return 0;
  }
}

void legalmoves(int colour, MoveList& list) {
  list.last = -1;
  // A game that has filled the history takes no further moves.
  if (board.h.ply < MAXGAMEPLY) genmoves(colour, list);
}

// A time or depth command whose number cannot be read changes nothing; the
// console is told, a front end is not.
void badnumber(const char* word) {
  if (!xboard) std::printf("Error (unknown command): %s\n", word);
}

// xboard's edit mode: a board of its own, filled by placements, then loaded
// as one position when edit mode ends.
struct Setup {
  char squares[64];  // FEN letter of [rank * 8 + file], 0 when empty
  int colour;        // colour of the pieces being placed
};
Setup setup;

void beginedit() {
  static constexpr char letters[] = " PNBRQKpnbrqk";
  for (int s = 0; s < 64; ++s) {
    const Square& q = board.sq[(s >> 3) * 16 + (s & 7)];
    setup.squares[s] = q.colour == 0 ? 0 : letters[q.type + (q.colour == BLACK ? 6 : 0)];
  }
  setup.colour = WHITE;
}

// One line of edit mode: # clears, c switches colour, Pa4 places, xa4 empties.
bool editline(const char* word) {
  if (std::strcmp(word, "#") == 0) {
    std::memset(setup.squares, 0, sizeof setup.squares);
    return true;
  }
  if (std::strcmp(word, "c") == 0) {
    setup.colour = opponent[setup.colour];
    return true;
  }
  if (std::strlen(word) != 3 || word[1] < 'a' || word[1] > 'h' || word[2] < '1' || word[2] > '8')
    return false;
  const int s = (word[2] - '1') * 8 + (word[1] - 'a');
  const char piece = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (piece == 'X') {
    setup.squares[s] = 0;
    return true;
  }
  if (std::strchr("PNBRQK", piece) == nullptr) return false;
  setup.squares[s] = setup.colour == WHITE ? piece : static_cast<char>(std::tolower(piece));
  return true;
}

// The edited board as a position with side to move; castling wherever king
// and rook stand at home, as the front end assumes. False when refused.
bool finishedit(int side) {
  char fen[96];
  int n = 0;
  for (int r = 7; r >= 0; --r) {
    int gap = 0;
    for (int f = 0; f < 8; ++f) {
      const char c = setup.squares[r * 8 + f];
      if (c == 0) {
        ++gap;
        continue;
      }
      if (gap > 0) fen[n++] = static_cast<char>('0' + gap);
      gap = 0;
      fen[n++] = c;
    }
    if (gap > 0) fen[n++] = static_cast<char>('0' + gap);
    if (r > 0) fen[n++] = '/';
  }
  std::snprintf(fen + n, sizeof fen - static_cast<std::size_t>(n), " %c KQkq - 0 1",
                side == WHITE ? 'w' : 'b');
  int loaded = side;
  return loadfen(fen, &loaded);
}

// The line after its first word and the blanks that follow it.
const char* afterword(const char* line) {
  const char* p = line;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// "setboard FEN": the rest of the line, blanks and newline trimmed.
bool setboard(const char* line, int& side) {
  const char* p = afterword(line);
  char fen[256];
  std::size_t n = std::strlen(p);
  if (n >= sizeof fen) return false;
  while (n > 0 && std::isspace(static_cast<unsigned char>(p[n - 1]))) --n;
  std::memcpy(fen, p, n);
  fen[n] = '\0';
  int loaded = side;
  if (!loadfen(fen, &loaded)) return false;
  side = loaded;
  return true;
}

// The refusal quotes the FEN as sent, so that a front end can tell which
// of its positions it was.
void refusefen(const char* line) {
  const char* fen = afterword(line);
  std::size_t n = std::strlen(fen);
  while (n > 0 && std::isspace(static_cast<unsigned char>(fen[n - 1]))) --n;
  char shown[4 * PIECE];
  printable(fen, n, shown, sizeof shown);
  if (n == 0)
    say("tellusererror Illegal position");
  else
    say("tellusererror Illegal position: %s", shown);
}

// "variant normal" or "variant fischerandom"; false for any other.
bool variant(const char* line) {
  char name[32] = {};
  if (std::sscanf(line, "%*s %31s", name) != 1) return false;
  if (std::strcmp(name, "normal") != 0 && std::strcmp(name, "fischerandom") != 0) return false;
  // The position stays; its castling moves follow the variant from now on.
  setchess960(std::strcmp(name, "fischerandom") == 0);
  return true;
}

// Castling typed as O-O or O-O-O (zeros too, a check sign after), or in
// Chess960 as the king's move to where castling puts it when no plain king
// move goes there; the entry of the list, -1 if none.
int castlingmove(const char* word, int origin, int destination, const MoveList& list) {
  char w[8] = {};
  std::size_t n = 0;
  for (; word[n] != '\0' && word[n] != '+' && word[n] != '#' && n < sizeof w - 1; ++n)
    w[n] = word[n] == '0' ? 'O' : word[n];
  if (word[n] != '\0' && word[n] != '+' && word[n] != '#') return -1;
  const int written = std::strcmp(w, "O-O") == 0 ? 1 : std::strcmp(w, "O-O-O") == 0 ? 2 : 0;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    if (!iscastling(m)) continue;
    const int kingside = m.to > m.from ? 1 : 2;
    if (written == kingside) return i;
    if (written == 0 && m.special == CASTLING && m.from == origin && castledking(m) == destination)
      return i;
  }
  return -1;
}

}  // namespace

int clockline(const char* line, const char* word) {
  if (std::strcmp(word, "otim") == 0) return CLOCKLINE;  // the opponent's clock is not used
  if (std::strcmp(word, "time") != 0) return 0;
  int left = 0;
  if (readwholenumber(line, "time", left)) {
    xboardclock.clockceiling = clockceilingms(left);
    maxdepth = TIMEDDEPTH;
    maxtime = scaledtime(left);
    xboardclock.leftcs = left < 0 ? 0 : left;
    return CLOCKSET;
  }
  badnumber(word);
  return CLOCKLINE;
}

void pong(const char* line) {
  // "%*s %d": skip the word, then the number.
  const char* p = afterword(line);
  int n = 0;
  scanint(p, n);
  std::printf("pong %d\n", n);
}

namespace {

// What playermove reads with: the legal moves of the side they are for, the
// line and its first word, and edit mode's state.
struct Reading {
  MoveList list;
  char line[256];
  char word[256];
  bool editing;
  int side;        // the side whose moves the list holds
  int editside;    // the side to move of the position being set up
  int lastcolour;  // white or black on the last line but force, else 0
  int named;       // lastcolour of the line before this one
};

// What a command row's handler says: read the next line, pass the word on
// down the table (it was not this row's after all), or a command sentinel
// for the game loop.
constexpr int READON = 0, PASSON = 1;

// The modes in which a row is known.
constexpr int ALWAYS = 0, XBOARDONLY = 1, CONSOLEONLY = 2, ANALYSING = 3;

struct CommandRow {
  const char* word;
  int modes;
  int (*handler)(Reading& r);
};

bool known(const CommandRow& row) {
  switch (row.modes) {
    case XBOARDONLY: return xboard != 0;
    case CONSOLEONLY: return xboard == 0;
    case ANALYSING: return analysing;
    default: return true;
  }
}

int listmoves(Reading& r) {
  std::putchar('\n');
  for (int i = 0; i <= r.list.last; ++i) {
    printsquare(r.list.moves[i].from);
    printsquare(r.list.moves[i].to);
    std::putchar(' ');
  }
  std::putchar('\n');
  return READON;
}

int help(Reading&) {
  printcommands();  // in xboard mode an unknown word like any other
  return READON;
}

int go(Reading&) { return GOCOMMAND; }
int self(Reading&) { return SELFCOMMAND; }
int back(Reading&) { return BACKCOMMAND; }
int removetwo(Reading&) { return REMOVECOMMAND; }

int edit(Reading& r) {
  // A front end that cannot play a2a3 first names the side to move
  // with white or black (and force) just before edit.
  beginedit();
  r.editing = true;
  r.editside = r.named != 0 ? r.named : r.side;
  return READON;
}

int playcolour(Reading& r, int colour) {
  compplayer = colour;
  selfplay = 0;
  nocomp = 0;
  r.lastcolour = colour;
  return READON;
}
int black(Reading& r) { return playcolour(r, BLACK); }
int white(Reading& r) { return playcolour(r, WHITE); }

int newgame(Reading& r) {
  setchess960(false);  // a variant lasts until the next new
  resetgame();
  r.side = WHITE;
  legalmoves(WHITE, r.list);
  analysisidle = false;
  return READON;
}

int setvariant(Reading& r) {
  if (!variant(r.line)) return PASSON;
  legalmoves(r.side, r.list);
  return READON;
}

int setposition(Reading& r) {
  int loaded = r.side;
  if (setboard(r.line, loaded)) {
    end_game = 0;
    enginescored = false;  // a draw offer waits for a search of this position
    r.side = player = loaded;
    xboardclock.startply = board.h.ply;
    legalmoves(r.side, r.list);
    analysisidle = false;
    if (!analysing) nomoveleft(r.side);
  } else {
    refusefen(r.line);
  }
  return READON;
}

int analyze(Reading&) {
  analysing = true;
  analysisidle = false;
  nocomp = 1;  // and force mode after exit: the front end says go to play
  return ANALYSECOMMAND;
}

int exitanalysis(Reading&) { analysing = false; return READON; }

int hint(Reading&) { answerhint(); return READON; }

int draw(Reading&) {
  if (!analysing) answerdraw();
  return READON;
}

int setpost(Reading&) { post = 1; return READON; }

int nopost(Reading&) { post = 0; return READON; }

int protover(Reading&) {
  say("feature colors=1 myname=\"%s %s\" time=1 pause=0 ping=1 sigint=0"
      " sigterm=0 name=1 reuse=0 setboard=1 analyze=1"
      " variants=\"normal,fischerandom\" memory=1 smp=1",
      ENGINENAME, ENGINEVERSION);
  featureoptions();
  say("feature done=1");
  return READON;
}

int option(Reading& r) { xboardoption(afterword(r.line)); return READON; }

int memory(Reading& r) { xboardrow(XBMEMORY, afterword(r.line)); return READON; }

int cores(Reading& r) { xboardrow(XBCORES, afterword(r.line)); return READON; }

int force(Reading& r) {
  nocomp = 1;
  r.lastcolour = r.named;
  return READON;
}

int quit(Reading&) { std::exit(0); }

// easy and hard: pondering off and on. A front end expects no answer; the
// console keeps its lines.
int setponder(Reading& r) {
  const bool on = r.word[0] == 'h';
  if (xboard)
    ponder = on ? 1 : 0;
  else
    std::puts(on ? "hard (ponder not implemented)" : "easy (ponder off)");
  return READON;
}

int ping(Reading& r) { pong(r.line); return READON; }

int setdepth(Reading& r) {
  if (!readnumber(r.line, "set_depth", maxdepth)) {
    badnumber(r.word);
    return READON;
  }
  if (maxdepth > SETDEPTHMAX) maxdepth = SETDEPTHMAX;
  if (maxdepth < 1) maxdepth = 1;
  setmovelimit(DEFAULTMAXTIME);
  xboardclock.stceiling = 0;
  std::printf("maximum search depth is %d plies\n", maxdepth);
  return READON;
}

int fixedtime(Reading& r) {
  int seconds = 0;
  std::int64_t ms = 0;
  const char* p = r.line;
  if (literal(p, "st") && readseconds(p, seconds, ms)) {
    setmovelimitms(ms);
    maxtime = seconds;
    xboardclock.stceiling = stceilingms(ms);
    maxdepth = TIMEDDEPTH;
  } else {
    badnumber(r.word);
  }
  return READON;
}

int level(Reading& r) {
  // The base time's whole minutes give the seconds' limit, as they did.
  const char* p = r.line;
  int moves = 0, base = 0, mps = 0;
  std::int64_t basems = 0, incms = 0;
  if (literal(p, "level") && readlevel(p, mps, basems, incms) && scanint(p, moves) &&
      scanint(p, base)) {
    xboardclock.stceiling = 0;
    maxdepth = TIMEDDEPTH;
    maxtime = scaledtime(base);
    xboardclock.mps = mps;
    xboardclock.incms = incms;
    xboardclock.leftcs = static_cast<int>(basems / 10 < INT_MAX ? basems / 10 : INT_MAX);
  } else {
    badnumber(r.word);
  }
  return READON;
}

int depth(Reading& r) {
  if (readnumber(r.line, "sd", maxdepth)) {
    setmovelimit(DEFAULTMAXTIME);
    xboardclock.stceiling = 0;
  } else {
    badnumber(r.word);
  }
  return READON;
}

int clocks(Reading& r) { clockline(r.line, r.word); return READON; }

int result(Reading&) {
  nocomp = 1;
  if (xboard) end_game = 1;  // the front end ended the game: no move until it is set up again
  return READON;
}

int xboardmode(Reading&) {
  xboard = 1;
  std::puts("feature done=0");
  return READON;
}

// The commands in the order they are looked for; a word no row takes is a
// typed move.
constexpr CommandRow commands[] = {
    {"list",      ALWAYS,      listmoves},
    {"help",      CONSOLEONLY, help},
    {"go",        ALWAYS,      go},
    {"self",      ALWAYS,      self},
    {"back",      ALWAYS,      back},
    {"undo",      ALWAYS,      back},
    {"remove",    ALWAYS,      removetwo},
    {"edit",      ALWAYS,      edit},
    {"black",     ALWAYS,      black},
    {"white",     ALWAYS,      white},
    {"new",       ALWAYS,      newgame},
    {"variant",   ALWAYS,      setvariant},
    {"setboard",  ALWAYS,      setposition},
    {"analyze",   XBOARDONLY,  analyze},
    {"exit",      ANALYSING,   exitanalysis},
    {"hint",      XBOARDONLY,  hint},
    {"draw",      XBOARDONLY,  draw},
    {"post",      XBOARDONLY,  setpost},
    {"nopost",    XBOARDONLY,  nopost},
    {"protover",  ALWAYS,      protover},
    {"option",    XBOARDONLY,  option},
    {"memory",    XBOARDONLY,  memory},
    {"cores",     XBOARDONLY,  cores},
    {"force",     ALWAYS,      force},
    {"quit",      ALWAYS,      quit},
    {"easy",      ALWAYS,      setponder},
    {"hard",      ALWAYS,      setponder},
    {"ping",      ALWAYS,      ping},
    {"set_depth", ALWAYS,      setdepth},
    {"st",        ALWAYS,      fixedtime},
    {"level",     ALWAYS,      level},
    {"sd",        ALWAYS,      depth},
    {"time",      ALWAYS,      clocks},
    {"otim",      ALWAYS,      clocks},
    {"result",    ALWAYS,      result},
    {"xboard",    ALWAYS,      xboardmode},
};

// A typed move: the entry of the list it names, -1 for none. Characters
// count as signed values, as they always have.
int typedmove(const Reading& r) {
  const char* word = r.word;
  const auto c = [&](int i) { return static_cast<int>(static_cast<signed char>(word[i])); };
  const int origin = (c(0) - 'a') + 16 * (c(1) - '1');
  const int destination = (c(2) - 'a') + 16 * (c(3) - '1');
  const int wanted = promotionchoice(word[4]);
  const MoveList& list = r.list;
  int found = -1;
  for (int i = 0; i <= list.last; ++i)
    if (list.moves[i].from == origin && list.moves[i].to == destination) found = i;
  if (found >= 0 && wanted != 0)
    for (int i = 0; i <= list.last; ++i)
      if (list.moves[i].from == origin && list.moves[i].to == destination &&
          list.moves[i].special == wanted)
        found = i;
  if (found < 0) found = castlingmove(word, origin, destination, list);
  return found;
}

// One line of edit mode: . ends it, loading the position set up.
void editmode(Reading& r) {
  if (std::strcmp(r.word, ".") == 0) {
    r.editing = false;
    if (finishedit(r.editside)) {
      end_game = 0;  // a position set up afresh is not over
      enginescored = false;
      r.side = player = r.editside;
      xboardclock.startply = board.h.ply;
      legalmoves(r.side, r.list);
      analysisidle = false;
      if (!analysing) nomoveleft(r.side);  // unless it is mate or stalemate
    } else {
      std::puts("tellusererror Illegal position");
    }
  } else if (!editline(r.word) && !xboard) {
    std::printf("Error (unknown command): %s\n", r.word);
  }
}

}  // namespace

Move playermove(int colour) {
  Reading r{};
  legalmoves(colour, r.list);
  r.side = r.editside = colour;

  for (;;) {
    // Analysis goes on as soon as the lines that stopped it are read.
    if (analysing && !analysisidle && !r.editing && !piecewaiting()) return sentinel(ANALYSECOMMAND);
    if (xboard)
      std::putchar('\n');
    else
      std::puts("Qchess: enter move >");
    if (!readpiece(r.line, sizeof r.line)) return Move{};
    if (r.line[0] == '\n') continue;
    if (std::sscanf(r.line, "%255s", r.word) != 1) continue;  // only blanks: as an empty line
    // The first word of the run decides the protocol; blank lines before it
    // do not count.
    const bool first = firstline;
    firstline = false;
    if (first && std::strcmp(r.word, "uci") == 0) uciloop();  // the other protocol, for good

    r.named = r.lastcolour;
    r.lastcolour = 0;
    if (r.editing && std::strcmp(r.word, "quit") != 0) {
      editmode(r);
      continue;
    }

    int done = PASSON;
    for (const CommandRow& row : commands) {
      if (std::strcmp(r.word, row.word) != 0 || !known(row)) continue;
      done = row.handler(r);
      if (done != PASSON) break;
    }
    if (done < 0) return sentinel(done);
    if (done == READON) continue;
    const int found = typedmove(r);
    if (found >= 0) return r.list.moves[found];
    if (!xboard) std::printf("Error (unknown command): %s\n", r.word);
  }
}
