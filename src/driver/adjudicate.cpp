// After every played move: mate, stalemate, and the draws that are claimed.
// The console keeps its lines; a front end in xboard mode reads the game's
// end as the protocol's result line, one for the game.
#include <cstdio>

#include "board/board.h"
#include "driver/driver.h"

namespace {

void gameover() {
  end_game = 1;
  nocomp = 1;
}

// A claimed draw: the console's two lines, or the result line.
void claimdraw(const char* claim, const char* result) {
  if (xboard) {
    std::puts(result);
  } else {
    std::puts(claim);
    std::puts("Draw");
  }
  gameover();
}

// The verdicts in their order; true when one of them ended the game.
bool verdict(int colour) {
  const int side = opponent[colour];
  bool decided = nomoveleft(side);
  if (!draw_claim || (decided && xboard)) return decided;
  if (board.h.ply - board.h.fiftybase > 99) {
    claimdraw("Claim a draw! - 50 moves rule", "1/2-1/2 {50 move rule}");
    return true;
  }
  if (repetitions(side) >= 3) {
    claimdraw("Claim a draw! - 3 fold repetition", "1/2-1/2 {Draw by repetition}");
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
  // Whoever gave it: the side named is the one that mates.
  if (incheck(side, piecetable[side][0]))
    std::puts(!xboard ? "computer mates" : side == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}");
  else if (draw_claim)
    std::puts(xboard ? "1/2-1/2 {Stalemate}" : "Draw");
  gameover();
  return true;
}

int evalgame(int colour) {
  // The history has room for so many plies; a game that fills it is drawn,
  // whatever the claim setting.
  if (!verdict(colour) && board.h.ply >= MAXGAMEPLY) {
    std::puts(xboard ? "1/2-1/2 {Game too long}" : "Draw");
    gameover();
  }
  return 4;
}
