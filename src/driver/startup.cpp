// Start-up: the interrupt handler, the options of the command line, and the
// tables a fresh game starts from.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/book.h"
#include "frontend/options.h"
#include "search/fullsearch.h"
#include "search/search.h"

void catch_sigint(int sig) { std::signal(sig, catch_sigint); }

void inithash() {
  seedrandom(static_cast<unsigned>(readclock()));
  cleartrans();
  fullclear();
  drawkeys();
}

void startgame() {
  inithash();
  initboard();
  initsquaretable();
  initattacktab();
  playing = 1;
  player = WHITE;
  xboardclock.startply = board.h.ply;
}

void resetgame() {
  compplayer = BLACK;
  selfplay = 0;
  nocomp = 0;
  end_game = 0;
  enginescored = false;
  startgame();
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
        setmovelimit(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v));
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
          // Book File shows the path, so xboard, which sends the options back, keeps it.
          ownbook = openbook(path) ? 1 : 0;
          if (const char* news = booknews()) std::puts(news);
        }
        // --search full|classic (or --search=WORD): which search the computer's moves use.
        if (std::strncmp(a, "--search", 8) == 0 && (a[8] == '\0' || a[8] == '=')) {
          const char* word = a[8] == '=' ? a + 9 : i + 1 < argc ? argv[++i] : nullptr;
          if (word == nullptr || !choosesearch(word)) {
            std::fprintf(stderr, "qchess: --search takes full or classic\n");
            std::exit(2);
          }
        }
        break;
      default: break;
    }
  }
}
