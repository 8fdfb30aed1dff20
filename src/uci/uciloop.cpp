// The UCI front end's loop: the commands, the positions a GUI sets up, and
// the hand-over from the console reader.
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
#include "search/search.h"
#include "uci/uci.h"

namespace uci {

int side = WHITE;

// A legal move of the side to move, strictly as UCI writes it.
bool legalword(const char* word, Move& m) {
  const std::size_t n = std::strlen(word);
  if (n != 4 && n != 5) return false;
  if (!findmove(side, word, m)) return false;
  return n == 4 || m.special > 1;
}

}  // namespace uci

using namespace uci;

namespace {

// The line being handled.
char line[INBUF];

// ---- the game ------------------------------------------------------------------------

// What the position was built from, so that a GUI that repeats the game with
// one move more has only the new moves played, as in a game at the console:
// the base ("startpos" or the FEN as given) and the moves played on it since.
char base[256] = "startpos";
int baseply = 0;
int played = 0;

void newgame() {
  resetgame();
  flaglist[0] = board.h;
  side = WHITE;
  std::strcpy(base, "startpos");
  baseply = 0;
  played = 0;
}

// The word names the same move as the one recorded.
bool namesmove(const char* word, const Move& m) {
  char text[6];
  movetext(m, text);
  return std::strcmp(word, text) == 0 || (m.special == QUEEN && std::strncmp(word, text, 4) == 0 &&
                                          word[4] == '\0');
}

void position(const char* p) {
  char fen[sizeof base];
  const char* moves = nullptr;
  if (isword(p, "startpos")) {
    std::strcpy(fen, "startpos");
    p = nextword(p);
  } else if (isword(p, "fen")) {
    p = nextword(p);
    const char* end = p;
    while (*end != '\0' && !isword(end, "moves")) end = nextword(end);
    std::size_t n = static_cast<std::size_t>(end - p);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    if (n == 0 || n >= sizeof fen) {
      say("info string error: position fen needs a FEN");
      return;
    }
    std::memcpy(fen, p, n);
    fen[n] = '\0';
    p = end;
  } else {
    say("info string error: position needs startpos or fen");
    return;
  }
  if (isword(p, "moves")) moves = nextword(p);
  else if (*p != '\0') {
    char shown[128];
    printable(p, sizeof shown, shown, sizeof shown);
    say("info string error: unexpected text in position: %s", shown);
    return;
  }

  // Same base and the moves played so far repeated: play only the new ones.
  int same = std::strcmp(fen, base) == 0 ? 0 : -1;
  const char* rest = moves;
  if (same == 0) {
    for (; same < played; ++same) {
      char word[8];
      if (rest == nullptr || *rest == '\0') break;
      copyword(rest, word, sizeof word);
      if (!namesmove(word, oldmoves[baseply + same])) break;
      rest = nextword(rest);
    }
    if (same < played) same = -1;
  }

  if (same < 0) {
    int newside = WHITE;
    if (std::strcmp(fen, "startpos") == 0) {
      initboard();
    } else {
      const char* why = "not a legal position";
      if (!loadfen(fen, &newside, &why)) {
        char shown[sizeof fen];
        printable(fen, sizeof fen, shown, sizeof shown);
        say("info string error: bad FEN (%s): %s", why, shown);
        return;
      }
    }
    // A fresh position: phase, values and square tables as for a new game.
    initsquaretable();
    flaglist[board.h.ply] = board.h;
    side = newside;
    std::strcpy(base, fen);
    baseply = board.h.ply;
    played = 0;
    rest = moves;
  }

  while (rest != nullptr && *rest != '\0') {
    char word[8];
    copyword(rest, word, sizeof word);
    Move m;
    char shown[64];
    if (board.h.ply >= MAXGAMEPLY || !legalword(word, m)) {
      char whole[32];
      copyword(rest, whole, sizeof whole);
      printable(whole, sizeof whole, shown, sizeof shown);
    }
    if (board.h.ply >= MAXGAMEPLY) {
      say("info string error: the game is too long for more moves: %s", shown);
      return;
    }
    if (!legalword(word, m)) {
      say("info string error: illegal move: %s", shown);
      return;
    }
    recordandplay(side, m);
    side = opponent[side];
    ++played;
    rest = nextword(rest);
  }
}


void uciid() {
  say("id name %s %s", ENGINENAME, ENGINEVERSION);
  say("id author %s", ENGINEAUTHOR);
  printoptions();
  say("uciok");
}


}  // namespace

bool ucicommand(const char* text) {
  // Unknown words before a command are passed over, as the protocol asks.
  const char* p = skipblanks(text);
  while (*p != '\0') {
    const char* args = nextword(p);
    if (isword(p, "uci")) {
      uciid();
    } else if (isword(p, "isready")) {
      say("readyok");
    } else if (isword(p, "setoption")) {
      setoption(args);
    } else if (isword(p, "debug") || isword(p, "register") || isword(p, "stop") ||
               isword(p, "ponderhit")) {
      // stop and ponderhit without a search have nothing to act on.
    } else if (isword(p, "ucinewgame")) {
      newgame();
    } else if (isword(p, "position")) {
      position(args);
    } else if (isword(p, "go")) {
      return go(args);
    } else if (isword(p, "quit")) {
      return false;
    } else {
      p = args;
      continue;
    }
    return true;
  }
  if (*skipblanks(text) != '\0') {
    char shown[256];
    printable(skipblanks(text), sizeof shown, shown, sizeof shown);
    say("info string unknown command: %s", shown);
  }
  return true;
}

void ucisetup() {
  end_game = 0;  // the root plays no move in a game that is over
  side = player;
  std::strcpy(base, board.h.ply == 0 ? "startpos" : "");
  baseply = 0;
  played = 0;
  flaglist[board.h.ply] = board.h;
}

[[noreturn]] void uciloop() {
  // What the console reader left in the buffer is the GUI's next lines.
  setwholelines(true);
  ucisetup();
  ucisearchdefault();
  uciid();
  matewarm();  // after uciok, which a GUI waits for; an isready now waits for the table
  for (;;) {
    if (takeline(0, line)) {
      if (!ucicommand(line)) std::exit(0);
    } else if (inputended()) {
      std::exit(0);
    } else {
      fillinput(true);
    }
  }
}

