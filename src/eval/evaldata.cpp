// Piece values, square tables and the history table of the current game.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"

// Holds the evaluation's mutable tables; initsquaretable clears the history and fills the opening
// values, but sv gets the base squares only when updatesquaretable copies oldsv.
int piecevalue[7];
int oldsv[3][8][128];
int sv[3][8][128];
unsigned movehist[64 * 64];
int minefield[3][128];
int gamestate;

void initsquaretable() {
  std::memset(movehist, 0, sizeof movehist);
  for (int t = PAWN; t <= KING; ++t) {
    const auto& factor = t == KING ? kingfilefactor : filefactor;
    for (int r = 0; r < 8; ++r)
      for (int f = 0; f < 8; ++f) {
        const int v = rankvalue[t - 1][r] * factor[static_cast<std::size_t>(f)];
        oldsv[WHITE][t][16 * r + f] = v;
        // Black's ranks are mirrored: rank index 6, file 4 gives a pawn 10 * 5 = 50, on square 100
        // for White and 20 for Black.
        oldsv[BLACK][t][16 * (7 - r) + f] = v;
      }
  }
  for (int t = 0; t < 7; ++t) piecevalue[t] = openingvalue[static_cast<std::size_t>(t)];
}
