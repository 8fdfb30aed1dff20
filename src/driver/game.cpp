// Start-up options, table preparation, the game loop and the board printout.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "frontend/frontend.h"
#include "eval/eval.h"
#include "search/search.h"

void catch_sigint(int sig) { std::signal(sig, catch_sigint); }

void inithash() {
  seedrandom(static_cast<unsigned>(readclock()));
  cleartrans();
  drawkeys();
}

void startgame() {
  inithash();
  initboard();
  initsquaretable();
  initattacktab();
  playing = 1;
  player = WHITE;
}

void resetgame() {
  compplayer = BLACK;
  selfplay = 0;
  nocomp = 0;
  end_game = 0;
  startgame();
}

void displayboard() {
  static constexpr char letters[] = " PNBRQKpnbrqk";
  static constexpr char dashes[] = "-----------------";
  std::printf("Move No:%d\n", (board.h.ply + 1) / 2);
  std::printf("Trans Table = %d Board Hash = %ld\n", board.h.transindex,
              static_cast<long>(board.h.boardhash));
  std::puts(dashes);
  for (int r = 7; r >= 0; --r) {
    for (int f = 0; f < 8; ++f) {
      const Square& s = board.sq[16 * r + f];
      std::printf("|%c", letters[s.type + (s.colour == BLACK ? 6 : 0)]);
    }
    std::puts("|");
    std::puts(dashes);
  }
}

void readoptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') break;
    switch (a[1]) {
      case 'S': disppv = dispboard = 1; break;
      case 'd':
        draw_claim = 0;
        std::puts("QRM draw claim de-activated");
        break;
      case 'p':
        if (a[2] == 'W')
          compplayer = WHITE;
        else if (a[2] == 'C')
          selfplay = 1;
        else if (a[2] == 'S')
          nocomp = 1;
        break;
      case 'r':
        do_resign = 0;
        std::puts("QRM resign de-activated");
        break;
      case 's': dispboard = 1; break;
      case 't': {
        const long v = std::strtol(a + 2, nullptr, 10);
        maxtime = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        break;
      }
      case 'x': std::signal(SIGINT, SIG_IGN); break;
      case '-':
        // --book FILE (or --book=FILE): the computer's moves come from the book while it has them.
        if (std::strncmp(a, "--book", 6) == 0 && (a[6] == '\0' || a[6] == '=')) {
          const char* path = a[6] == '=' ? a + 7 : i + 1 < argc ? argv[++i] : nullptr;
          if (path == nullptr) {
            std::puts("--book needs a file");
            break;
          }
          ownbook = openbook(path) ? 1 : 0;
          if (const char* news = booknews()) std::puts(news);
        }
        break;
      default: break;
    }
  }
}

namespace {

std::int64_t deadline = 0;  // steady-clock ms at which the running move must end, 0 for none
bool movenow = false;       // the front end asked for the move now

// A line that comes while the computer thinks: quit ends the run at once,
// xboard's ? ends the search with the move found so far; every other line
// waits for the search to end.
bool midturn(const char* piece) {
  char word[PIECE];
  if (std::sscanf(piece, "%255s", word) != 1) return false;
  if (std::strcmp(word, "quit") == 0) std::exit(0);
  if (xboard && std::strcmp(word, "?") == 0) {
    movenow = true;
    return true;
  }
  return false;
}

bool turnstop() {
  scaninput(false, midturn);
  if (movenow) return true;
  if (xboard && inended) std::exit(0);  // the front end has gone: nobody waits for the move
  return deadline > 0 && readms() >= deadline;
}

void announce(const Move& m) {
  if (xboard && chess960 && iscastling(m)) {
    // How a front end takes castling in Chess960.
    std::printf("\nmove %s\n", m.to > m.from ? "O-O" : "O-O-O");
    return;
  }
  std::printf("\nmove ");
  printsquare(m.from);
  printsquare(m.to);
  if (m.special > 1) std::putchar(" PNBRQK"[m.special]);
  std::putchar('\n');
}

// A ply of the game that can be taken back: a move was played from there.
// A position set up from outside has no moves before it.
bool played(int ply) { return ply >= 0 && ply < HISTORYROWS && oldmoves[ply].from >= 0; }

void unplayone() {
  const int ply = board.h.ply;
  const int mover = opponent[player];
  unplaymove(mover, oldmoves[ply - 1]);
  player = mover;
  board.h = flaglist[ply - 1];
}

void takeback() {
  if (!played(board.h.ply - 1)) return;  // nothing to take back
  unplayone();
  nocomp = 1;
  if (!xboard) displayboard();
}

// xboard's remove: the user's move and the reply go, the user stays on move,
// and force mode only if it was on.
void retract() {
  const int ply = board.h.ply;
  if (!played(ply - 1) || !played(ply - 2)) return;
  unplayone();
  unplayone();
  if (!xboard) displayboard();
}

// A book move: shown as a search line that says so, announced and played
// as the search's move would be. False when the book has none.
bool playbook() {
  Move m;
  const bool found = bookmove(player, m);
  if (const char* news = booknews()) say("%s", news);
  if (!found) return false;
  char text[6];
  movetext(m, text);
  if (disppv && post) say("0 0 0 0 %s (book)", text);
  bmove = m;
  announce(bmove);
  return true;
}

bool endofinput(const Move& m) {
  return m.piece == 0 && m.pindex == 0 && m.from == 0 && m.to == 0 && m.captured == 0 &&
         m.cindex == 0 && m.special == 0 && m.score == 0;
}

}  // namespace

void gameloop() {
  while (playing) {
    nodes = transhits = transadds = 0;
    lst = readclock();
    const std::int64_t turnstart = readms();
    if (selfplay) compplayer = player;
    bool computer = player == compplayer;
    if (nocomp) {
      compplayer = opponent[player];
      computer = false;
    }
    if (analysing) {
      // The position is searched, nothing played, until a line needs reading.
      if (!analysisidle) analyse(player);
      computer = false;
    }

    if (computer) {
      if (!xboard) displayboard();
      // A position without a move is a finished game, however it came about:
      // its verdict again, and nothing to search.
      if (nomoveleft(player)) continue;
      if (gamestate <= 2) updatesquaretable();
      if (!playbook()) {
        timeleft = 1;
        const std::int64_t ceiling = moveceiling();
        deadline = ceiling > 0 ? turnstart + ceiling : 0;
        movenow = false;
        inkept = 0;
        stoptest = turnstop;
        const bool chosen = computersearch(player, true);
        stoptest = nullptr;
        inkept = 0;  // the lines kept meanwhile are read as usual now
        if (!chosen) {
          nocomp = 1;  // no move this turn: let the human's commands be read
          continue;
        }
        announce(bmove);
      }
    } else {
      bmove = playermove(player);
      if (endofinput(bmove)) std::exit(0);
      analysisidle = false;  // whatever came, the position may be new
    }

    if (bmove.from < 0) {
      if (bmove.from == -2) {
        nocomp = 0;
        compplayer = player;
      } else if (bmove.from == -3) {
        nocomp = 1;
        compplayer = opponent[player];
      } else if (bmove.from == -4) {
        takeback();
      } else if (bmove.from == -5) {
        retract();
      }
      continue;
    }
    if (board.h.ply >= MAXGAMEPLY) {  // unreachable: the game was adjudicated
      nocomp = 1;
      continue;
    }

    et = static_cast<int>(readclock() - lst);
    if (et == 0) et = 1;
    const bool stats = disppv && player == compplayer && !analysing;
    if (stats)
      std::printf("Nodes = %lld Hits = %lld Adds = %lld\n", static_cast<long long>(nodes),
                  static_cast<long long>(transhits), static_cast<long long>(transadds));
    nodes += transhits;
    nps = nodes / et;
    if (stats) std::printf("Nodes per second = %lld\n", static_cast<long long>(nps));

    recordandplay(player, bmove);
    if (dispboard && !xboard) displayboard();
    if (!analysing) evalgame(player);  // analysis claims nothing
    player = player == WHITE ? BLACK : WHITE;
  }
}
