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
  clockstartply = board.h.ply;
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
          ownbook = usebook(path) ? 1 : 0;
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

// A search on the opponent's time: PONDERING while the opponent's move is
// awaited, HIT once the predicted one came (the search is then the move's
// own), MISSED when anything else came (a move, or a command that needs the
// interpreter); NOTPONDERING in every other search.
constexpr int NOTPONDERING = 0, PONDERING = 1, HIT = 2, MISSED = 3;
int ponderstate = NOTPONDERING;
char predicted[6];              // the reply pondered on, as the front end sends it
std::time_t hitclock = 0;       // when the predicted move came
std::int64_t hitms = 0;
std::int64_t ponderstartms = 0; // the start of the opponent's turn
int quietpv = 0, quietresign = 0;  // what the ponder search keeps silent until a hit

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

// The predicted move came: from now on the search is the move's own. The
// clock's hard bound counts from the move's arrival; the time already spent
// pondering counts towards the move's limit, so a long ponder answers at once.
void ponderhit() {
  ponderstate = HIT;
  hitclock = readclock();
  hitms = readms();
  etms = hitms - ponderstartms > 0 ? hitms - ponderstartms : 1;  // the opponent's turn
  maxtimems = turnlimit(board.h.ply);
  const std::int64_t ceiling = turnceiling(maxtimems);
  deadline = ceiling > 0 ? hitms + ceiling : 0;
  disppv = quietpv;
  do_resign = quietresign;
}

// A line that comes while the computer ponders: the clock is taken in and
// ping answered at once; the predicted move makes the search the move's own;
// anything else ends the ponder search and waits for the interpreter.
bool ponderline(const char* piece) {
  if (ponderstate != PONDERING) return ponderstate == HIT && midturn(piece);
  char word[PIECE];
  if (std::sscanf(piece, "%255s", word) != 1) return true;
  if (std::strcmp(word, predicted) == 0) {
    ponderhit();
    return true;
  }
  if (clockline(piece, word)) return true;
  if (std::strcmp(word, "ping") == 0) {
    pong(piece);
    return true;
  }
  if (std::strcmp(word, "post") == 0 || std::strcmp(word, "nopost") == 0) {
    post = word[0] == 'p' ? 1 : 0;
    return true;
  }
  if (std::strcmp(word, "hard") == 0) return true;
  ponderstate = MISSED;
  return false;
}

bool turnstop() {
  scaninput(false, ponderstate == NOTPONDERING ? midturn : ponderline);
  if (ponderstate == MISSED || movenow) return true;
  if (xboard && inended) std::exit(0);  // the front end has gone: nobody waits for the move
  if (ponderstate == PONDERING) return false;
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

// The end of a turn whose move is bmove: its time, the statistics of a
// computer move, the move played, the adjudication, the other side to move.
void completeturn(std::time_t started, std::int64_t startedms) {
  et = static_cast<int>(readclock() - started);
  if (et == 0) et = 1;
  etms = readms() - startedms;
  if (etms <= 0) etms = 1;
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

// The reply the computer's last line expects, when it is a legal move of the
// side to move now.
bool expectedreply(Move& reply) {
  if (lastline.count < 2 || board.h.ply + 2 >= MAXGAMEPLY) return false;
  const Move& m = lastline.moves[lastline.count - 1];
  MoveList list;
  list.last = -1;
  genmoves(player, list);
  for (int i = 0; i <= list.last; ++i)
    if (list.moves[i].from == m.from && list.moves[i].to == m.to &&
        list.moves[i].special == m.special) {
      reply = list.moves[i];
      return true;
    }
  return false;
}

struct Pondered {
  bool chosen;   // the search found a move
  Move answer;   // that move
  std::int64_t nodes, transhits, transadds;
};

// Thinks on the opponent's time: the reply is played and the computer's move
// after it searched, silently and without a limit, until a line comes. True
// on a hit; either way the board is as before.
bool ponderon(const Move& reply, std::int64_t turnstartms, Pondered& p) {
  const int mover = player;
  const Move before = oldmoves[board.h.ply];
  recordandplay(mover, reply);
  movetext(reply, predicted);
  ponderstartms = turnstartms;
  quietpv = disppv;
  quietresign = do_resign;
  disppv = 0;
  do_resign = 0;
  const std::int64_t limit = maxtimems;
  maxtimems = std::int64_t{DEFAULTMAXTIME} * 1000;
  if (gamestate <= 2) updatesquaretable();
  timeleft = 1;
  deadline = 0;
  movenow = false;
  inkept = 0;
  ponderstate = PONDERING;
  stoptest = turnstop;
  p.chosen = computersearch(opponent[mover], true);
  // Done before the opponent moved (a mate found, the depth reached): the
  // answer waits for the move.
  while (ponderstate == PONDERING) {
    scaninput(true, ponderline);
    if (inended) std::exit(0);
  }
  stoptest = nullptr;
  inkept = 0;  // the lines kept meanwhile are read as usual now
  const bool hit = ponderstate == HIT;
  ponderstate = NOTPONDERING;
  disppv = quietpv;
  do_resign = quietresign;
  p.answer = bmove;
  p.nodes = nodes;
  p.transhits = transhits;
  p.transadds = transadds;
  unplaymove(mover, reply);
  board.h = flaglist[board.h.ply - 1];
  oldmoves[board.h.ply] = before;
  if (!hit) maxtimems = limit;
  return hit;
}

}  // namespace

void gameloop() {
  bool moved = false;  // the last turn was the computer's move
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
    const bool justmoved = moved;
    moved = false;

    if (computer) {
      if (!xboard) displayboard();
      // A position without a move is a finished game, however it came about:
      // its verdict again, and nothing to search.
      if (nomoveleft(player)) continue;
      if (gamestate <= 2) updatesquaretable();
      if (!playbook()) {
        timeleft = 1;
        maxtimems = turnlimit(board.h.ply);
        const std::int64_t ceiling = turnceiling(maxtimems);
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
      moved = true;
    } else {
      Move reply;
      Pondered p;
      if (justmoved && xboard && ponder && !analysing && compplayer == opponent[player] &&
          expectedreply(reply) && ponderon(reply, turnstart, p)) {
        // The move came as predicted: it is played, then the answer found
        // while it was awaited.
        bmove = reply;
        completeturn(lst, turnstart);
        if (end_game || nocomp || player != compplayer) continue;
        if (!p.chosen) {
          nocomp = 1;
          continue;
        }
        bmove = p.answer;
        nodes = p.nodes;
        transhits = p.transhits;
        transadds = p.transadds;
        announce(bmove);
        completeturn(hitclock, hitms);
        moved = true;
        continue;
      }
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
    completeturn(lst, turnstart);
  }
}
