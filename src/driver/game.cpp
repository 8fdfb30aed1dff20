// The game loop and the board printout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/book.h"
#include "frontend/input.h"
#include "frontend/reply.h"
#include "search/search.h"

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

namespace {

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

// A book move: shown as a search line that says so, announced and played
// as the search's move would be. False when the book has none.
bool playbook() {
  Move m;
  char text[6];
  // In xboard mode its messages are comment lines, which a front end shows no one.
  if (!bookanswer(player, xboard ? "# " : "", m, text)) return false;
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
      // A game that is over (resigned, claimed, ended by the front end) starts
      // no search until it is set up again.
      if (end_game) {
        nocomp = 1;
        continue;
      }
      if (gamestate <= 2) updatesquaretable();
      if (!playbook()) {
        const bool chosen = computersearch(turnrequest(player, turnstart), true).chosen;
        releaselines();  // the lines kept meanwhile are read as usual now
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
          expectedreply(reply) && ponderon(reply, p)) {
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
        completeturn(p.hitclock, p.hitms);
        moved = true;
        continue;
      }
      bmove = playermove(player);
      if (endofinput(bmove)) std::exit(0);
      analysisidle = false;  // whatever came, the position may be new
    }

    if (bmove.from < 0) {
      if (bmove.from == GOCOMMAND) {
        nocomp = 0;
        compplayer = player;
      } else if (bmove.from == SELFCOMMAND) {
        nocomp = 1;
        compplayer = opponent[player];
      } else if (bmove.from == BACKCOMMAND) {
        takeback();
      } else if (bmove.from == REMOVECOMMAND) {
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
