// After every played move: mate, stalemate, and the draws that are claimed.
#include <cstdio>

#include "board/board.h"
#include "driver/driver.h"

namespace {

void gameover() {
  end_game = 1;
  nocomp = 1;
}

// The verdicts in their order; true when one of them ended the game.
bool verdict(int colour) {
  const int side = opponent[colour];
  bool decided = nomoveleft(side);
  if (!draw_claim) return decided;
  if (board.h.ply - board.h.fiftybase > 99) {
    std::puts("Claim a draw! - 50 moves rule");
    std::puts("Draw");
    gameover();
    return true;
  }
  if (repetitions(side) >= 3) {
    std::puts("Claim a draw! - 3 fold repetition");
    std::puts("Draw");
    gameover();
    decided = true;
  }
  return decided;
}

}  // namespace

bool nomoveleft(int side) {
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  if (list.last >= 0) return false;
  if (incheck(side, piecetable[side][0]))
    std::puts("computer mates");
  else if (draw_claim)
    std::puts("Draw");
  gameover();
  return true;
}

int evalgame(int colour) {
  // The history has room for so many plies; a game that fills it is drawn,
  // whatever the claim setting.
  if (!verdict(colour) && board.h.ply >= MAXGAMEPLY) {
    std::puts("Draw");
    gameover();
  }
  return 4;
}
