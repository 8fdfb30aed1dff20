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

bool clockline(const char* line, const char* word) {
  if (std::strcmp(word, "otim") == 0) return true;  // the opponent's clock is not used
  if (std::strcmp(word, "time") != 0) return false;
  int left = 0;
  if (readnumber(line, "time", left)) {
    setclockceiling(left);
    maxdepth = 32;
    maxtime = scaledtime(left);
    clockleftcs = left < 0 ? 0 : left;
    maxtimems = turnlimit(board.h.ply);
  } else {
    badnumber(word);
  }
  return true;
}

void pong(const char* line) {
  // "%*s %d": skip the word, then the number.
  const char* p = afterword(line);
  int n = 0;
  scanint(p, n);
  std::printf("pong %d\n", n);
}

Move playermove(int colour) {
  MoveList list;
  legalmoves(colour, list);
  char line[256];
  char word[256] = {};
  bool editing = false;
  int side = colour;        // the side whose moves the list holds
  int editside = colour;    // the side to move of the position being set up
  int lastcolour = 0;       // white or black on the last line but force, else 0

  for (;;) {
    // Analysis goes on as soon as the lines that stopped it are read.
    if (analysing && !analysisidle && !editing && !piecewaiting()) return sentinel(-6);
    if (xboard)
      std::putchar('\n');
    else
      std::puts("Qchess: enter move >");
    if (!readpiece(line, sizeof line)) return Move{};
    if (line[0] == '\n') continue;
    if (std::sscanf(line, "%255s", word) != 1) continue;  // only blanks: as an empty line
    // The first word of the run decides the protocol; blank lines before it
    // do not count.
    const bool first = firstline;
    firstline = false;
    if (first && std::strcmp(word, "uci") == 0) uciloop();  // the other protocol, for good

    const int named = lastcolour;
    lastcolour = 0;
    if (editing && std::strcmp(word, "quit") != 0) {
      if (std::strcmp(word, ".") == 0) {
        editing = false;
        if (finishedit(editside)) {
          end_game = 0;  // a position set up afresh is not over
          side = player = editside;
          clockstartply = board.h.ply;
          legalmoves(side, list);
          analysisidle = false;
          if (!analysing) nomoveleft(side);  // unless it is mate or stalemate
        } else {
          std::puts("tellusererror Illegal position");
        }
      } else if (!editline(word) && !xboard) {
        std::printf("Error (unknown command): %s\n", word);
      }
      continue;
    }

    if (std::strcmp(word, "list") == 0) {
      std::putchar('\n');
      for (int i = 0; i <= list.last; ++i) {
        printsquare(list.moves[i].from);
        printsquare(list.moves[i].to);
        std::putchar(' ');
      }
      std::putchar('\n');
    } else if (std::strcmp(word, "help") == 0 && !xboard) {
      printcommands();  // in xboard mode an unknown word like any other
    } else if (std::strcmp(word, "go") == 0) {
      return sentinel(-2);
    } else if (std::strcmp(word, "self") == 0) {
      return sentinel(-3);
    } else if (std::strcmp(word, "back") == 0 || std::strcmp(word, "undo") == 0) {
      return sentinel(-4);
    } else if (std::strcmp(word, "remove") == 0) {
      return sentinel(-5);
    } else if (std::strcmp(word, "edit") == 0) {
      // A front end that cannot play a2a3 first names the side to move
      // with white or black (and force) just before edit.
      beginedit();
      editing = true;
      editside = named != 0 ? named : side;
    } else if (std::strcmp(word, "black") == 0) {
      compplayer = BLACK;
      selfplay = 0;
      nocomp = 0;
      lastcolour = BLACK;
    } else if (std::strcmp(word, "white") == 0) {
      compplayer = WHITE;
      selfplay = 0;
      nocomp = 0;
      lastcolour = WHITE;
    } else if (std::strcmp(word, "new") == 0) {
      setchess960(false);  // a variant lasts until the next new
      resetgame();
      side = WHITE;
      legalmoves(WHITE, list);
      analysisidle = false;
    } else if (std::strcmp(word, "variant") == 0 && variant(line)) {
      legalmoves(side, list);
    } else if (std::strcmp(word, "setboard") == 0) {
      int loaded = side;
      if (setboard(line, loaded)) {
        end_game = 0;
        side = player = loaded;
        clockstartply = board.h.ply;
        legalmoves(side, list);
        analysisidle = false;
        if (!analysing) nomoveleft(side);
      } else {
        refusefen(line);
      }
    } else if (xboard && std::strcmp(word, "analyze") == 0) {
      analysing = true;
      analysisidle = false;
      nocomp = 1;  // and force mode after exit: the front end says go to play
      return sentinel(-6);
    } else if (analysing && std::strcmp(word, "exit") == 0) {
      analysing = false;
    } else if (xboard && std::strcmp(word, "hint") == 0) {
      answerhint();
    } else if (xboard && std::strcmp(word, "draw") == 0) {
      if (!analysing) answerdraw();
    } else if (xboard && std::strcmp(word, "post") == 0) {
      post = 1;
    } else if (xboard && std::strcmp(word, "nopost") == 0) {
      post = 0;
    } else if (std::strcmp(word, "protover") == 0) {
      say("feature colors=1 myname=\"Quorlen Chess 2.6g\" time=1 pause=0 ping=1 sigint=0"
          " sigterm=0 name=1 reuse=0 setboard=1 analyze=1"
          " variants=\"normal,fischerandom\" memory=1 smp=1");
      featureoptions();
      say("feature done=1");
    } else if (xboard && std::strcmp(word, "option") == 0) {
      xboardoption(afterword(line));
    } else if (xboard && std::strcmp(word, "memory") == 0) {
      xboardrow(XBMEMORY, afterword(line));
    } else if (xboard && std::strcmp(word, "cores") == 0) {
      xboardrow(XBCORES, afterword(line));
    } else if (std::strcmp(word, "force") == 0) {
      nocomp = 1;
      lastcolour = named;
    } else if (std::strcmp(word, "quit") == 0) {
      std::exit(0);
    } else if (std::strcmp(word, "easy") == 0) {
      // A front end expects no answer; the console keeps its lines.
      if (xboard)
        ponder = 0;
      else
        std::puts("easy (ponder off)");
    } else if (std::strcmp(word, "hard") == 0) {
      if (xboard)
        ponder = 1;
      else
        std::puts("hard (ponder not implemented)");
    } else if (std::strcmp(word, "ping") == 0) {
      pong(line);
    } else if (std::strcmp(word, "set_depth") == 0) {
      if (!readnumber(line, "set_depth", maxdepth)) {
        badnumber(word);
        continue;
      }
      if (maxdepth > 25) maxdepth = 25;
      if (maxdepth < 1) maxdepth = 1;
      setmovelimit(DEFAULTMAXTIME);
      stceiling = 0;
      std::printf("maximum search depth is %d plies\n", maxdepth);
    } else if (std::strcmp(word, "st") == 0) {
      int seconds = 0;
      std::int64_t ms = 0;
      const char* p = line;
      if (literal(p, "st") && readseconds(p, seconds, ms)) {
        setmovelimitms(ms);
        maxtime = seconds;
        setstceiling(ms);
        maxdepth = 32;
      } else {
        badnumber(word);
      }
    } else if (std::strcmp(word, "level") == 0) {
      // The base time's whole minutes give the seconds' limit, as they did.
      const char* p = line;
      int moves = 0, base = 0, mps = 0;
      std::int64_t basems = 0, incms = 0;
      if (literal(p, "level") && readlevel(p, mps, basems, incms) && scanint(p, moves) &&
          scanint(p, base)) {
        stceiling = 0;
        maxdepth = 32;
        maxtime = scaledtime(base);
        clockmps = mps;
        clockincms = incms;
        clockleftcs = static_cast<int>(basems / 10 < INT_MAX ? basems / 10 : INT_MAX);
        maxtimems = turnlimit(board.h.ply);
      } else {
        badnumber(word);
      }
    } else if (std::strcmp(word, "sd") == 0) {
      if (readnumber(line, "sd", maxdepth)) {
        setmovelimit(DEFAULTMAXTIME);
        stceiling = 0;
      } else {
        badnumber(word);
      }
    } else if (clockline(line, word)) {
      // time or otim
    } else if (std::strcmp(word, "result") == 0) {
      nocomp = 1;
      if (xboard) end_game = 1;  // the front end ended the game: no move until it is set up again
    } else if (std::strcmp(word, "xboard") == 0) {
      xboard = 1;
      std::puts("feature done=0");
    } else {
      // A typed move; characters count as signed values, as they always have.
      const auto c = [&](int i) { return static_cast<int>(static_cast<signed char>(word[i])); };
      const int origin = (c(0) - 'a') + 16 * (c(1) - '1');
      const int destination = (c(2) - 'a') + 16 * (c(3) - '1');
      const int wanted = promotionchoice(word[4]);
      int found = -1;
      for (int i = 0; i <= list.last; ++i)
        if (list.moves[i].from == origin && list.moves[i].to == destination) found = i;
      if (found >= 0 && wanted != 0)
        for (int i = 0; i <= list.last; ++i)
          if (list.moves[i].from == origin && list.moves[i].to == destination &&
              list.moves[i].special == wanted)
            found = i;
      if (found < 0) found = castlingmove(word, origin, destination, list);
      if (found >= 0) return list.moves[found];
      if (!xboard) std::printf("Error (unknown command): %s\n", word);
    }
  }
}
