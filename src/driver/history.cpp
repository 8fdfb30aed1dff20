// The game's history: the moves and positions played, repetitions, and
// taking moves back.
#include "board/board.h"
#include "driver/driver.h"

Move oldmoves[HISTORYROWS];
Header flaglist[HISTORYROWS];
Position positionlist[HISTORYROWS];

int repcount() {
  // Same side to move means every other row, back to the last irreversible move.
  const int key = board.h.transindex;
  int count = 0;
  for (int k = board.h.ply; k >= board.h.fiftybase; k -= 2)
    if (flaglist[k].transindex == key) ++count;
  return count;
}

Position currentposition(int side) {
  Position p{};
  for (int s = 0; s < 64; ++s) {
    const Square& q = board.sq[(s >> 3) * 16 + (s & 7)];
    p.squares[s] = static_cast<unsigned char>(q.type + (q.colour == BLACK ? 6 : 0));
  }
  p.side = static_cast<unsigned char>(side);
  const Header& h = board.h;
  p.rights = static_cast<unsigned char>((h.castlek[WHITE] ? 1 : 0) | (h.castleq[WHITE] ? 2 : 0) |
                                        (h.castlek[BLACK] ? 4 : 0) | (h.castleq[BLACK] ? 8 : 0));
  // The engine keeps the square after every double step; the right exists
  // only with a pawn of the side to move beside it.
  p.epsquare = -1;
  const int ep = h.epsquare;
  if (ep >= 0 && onboard(ep))
    for (int q : {ep - 1, ep + 1})
      if (onboard(q) && rank(q) == rank(ep) && board.sq[q].type == PAWN &&
          board.sq[q].colour == side)
        p.epsquare = static_cast<signed char>(ep);
  return p;
}

int repetitions(int side) {
  const Header& h = board.h;
  if (h.ply < h.fiftybase) return 0;
  const Position now = currentposition(side);
  int count = 1;
  for (int k = h.ply - 2; k >= h.fiftybase && k >= 0; k -= 2)
    if (positionlist[k] == now) ++count;
  return count;
}

namespace {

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

}  // namespace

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
