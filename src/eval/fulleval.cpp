// The full-strength static evaluation: weighted terms summed per colour as
// (middle game, end game) pairs and blended by the material left.
#include <algorithm>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// Phase units per type: 24 with every piece on the board.
constexpr int phaseunits[7] = {0, 0, 1, 1, 2, 4, 0};
constexpr int MAXPHASE = 24;

// Square of the piece's table row: rank counted from its own side, file
// folded onto a..d.
constexpr int pstindex(int colour, int sq) noexcept {
  const int r = colour == WHITE ? rank(sq) : 7 - rank(sq);
  const int f = file(sq) < 4 ? file(sq) : 7 - file(sq);
  return r * 4 + f;
}

struct Sums {
  int mg[3];
  int eg[3];
};

inline void add(Sums& s, int colour, int pair, int n) noexcept {
  s.mg[colour] += fullweights[static_cast<std::size_t>(2 * pair)] * n;
  s.eg[colour] += fullweights[static_cast<std::size_t>(2 * pair + 1)] * n;
}

// Neither side can mate: bare kings, a lone minor piece, or two knights
// against nothing.
bool deaddraw(const int (&count)[3][7]) noexcept {
  for (int c = WHITE; c <= BLACK; ++c)
    if (count[c][PAWN] || count[c][ROOK] || count[c][QUEEN]) return false;
  const int w = count[WHITE][KNIGHT] + count[WHITE][BISHOP];
  const int b = count[BLACK][KNIGHT] + count[BLACK][BISHOP];
  if (w + b <= 1) return true;
  return false;
}

}  // namespace

int fulleval(int side) {
  Sums s{};
  int count[3][7]{};
  int phase = 0;
  for (int c = WHITE; c <= BLACK; ++c)
    for (int i = 0; i < 16; ++i) {
      const int sq = piecetable[c][i];
      if (sq < 0) continue;
      const int t = board.sq[sq].type;
      ++count[c][t];
      phase += phaseunits[t];
      if (t != KING) add(s, c, FW_MATERIAL + t - 1, 1);
      add(s, c, FW_PST + (t - 1) * 32 + pstindex(c, sq), 1);
    }
  if (deaddraw(count)) return 0;
  phase = std::min(phase, MAXPHASE);
  const int o = opponent[side];
  const int mg = s.mg[side] - s.mg[o];
  const int eg = s.eg[side] - s.eg[o];
  return (mg * phase + eg * (MAXPHASE - phase)) / MAXPHASE;
}
