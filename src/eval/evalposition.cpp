// The static score of a position at the leaves of the search.
#include <cstdlib>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

// Scores a position from side's point of view, choosing its terms by gamestate. Before the mating
// phase the helpers add pawn, bishop and king terms straight into board.h.posscore, not a copy,
// and the score is the difference in material and posscore. In the mating phase matingscore
// replaces all of that.
constexpr int forwardstep[3] = {0, 16, -16};

// Rewards driving o's king to an edge with s's king close: cornered at distance 2 it adds 80 - 0 -
// 10 = 70, three steps from the nearest edge only 40.
int matingscore(int s, int o) {
  const int ko = piecetable[o][0];
  const int ks = piecetable[s][0];
  const int fo = file(ko), ro = rank(ko);
  int edge = fo;
  if (ro < edge) edge = ro;
  if (7 - fo < edge) edge = 7 - fo;
  if (7 - ro < edge) edge = 7 - ro;
  const int df = std::abs(file(ks) - fo);
  const int dr = std::abs(rank(ks) - ro);
  const int dist = df > dr ? df : dr;
  return board.h.material[s] - board.h.material[o] + 80 - 10 * edge - 5 * dist;
}

// Counts targets by square difference alone, so pieces standing between do not matter.
void bishoplines(int* posscore) {
  for (int c = WHITE; c <= BLACK; ++c) {
    const int d = opponent[c];
    for (int i = 4; i <= 5; ++i) {
      const int b = piecetable[c][i];
      if (b == -1) continue;
      // A captured piece (-1) still indexes inside the table: b - t + 128
      // stays below 256; its entry is not counted.
      int count = 0;
      for (int j = 0; j <= 3; ++j) {
        const int t = piecetable[d][j];
        count += static_cast<int>(t >= 0) & (attacktab[b - t + 128].mask >> BISHOP);
      }
      posscore[c] += 5 * count;
    }
  }
}

// A king's file without own pawns costs 10, without enemy pawns 10, and without either 50 in
// total.
void openkingfile(int* posscore) {
  for (int c = WHITE; c <= BLACK; ++c) {
    const int f = file(piecetable[c][0]);
    const int d = opponent[c];
    if (pawnfield[c][f] == 0) posscore[c] -= 10;
    if (pawnfield[d][f] == 0) {
      posscore[c] -= 10;
      if (pawnfield[c][f] == 0) posscore[c] -= 30;
    }
  }
}

// The onboard test must come first: a king on 112 makes pawnshield ask for 144, past the grid.
bool ownpawn(int q, int c) {
  return onboard(q) && board.sq[q].type == PAWN && board.sq[q].colour == c;
}

void pawnshield(int* posscore) {
  for (int c = WHITE; c <= BLACK; ++c) {
    const int k = piecetable[c][0];
    const int fwd = forwardstep[c];
    for (int q = k - 1; q <= k + 1; ++q) {
      if (!onboard(q)) continue;
      if (ownpawn(q + fwd, c)) posscore[c] += 4;
      if (ownpawn(q + 2 * fwd, c)) posscore[c] += 2;
    }
  }
}

// Two pawns on a file cost 10; if also isolated, 40 more. The isolation loop skips the edge files,
// keeping f - 1 and f + 1 in range.
void pawnstructure(int* posscore) {
  for (int c = WHITE; c <= BLACK; ++c) {
    const int* pf = pawnfield[c];
    for (int f = 0; f < 8; ++f)
      if (pf[f] >= 2) posscore[c] -= 5 * pf[f];
    for (int f = 1; f <= 6; ++f)
      if (pf[f] >= 1 && pf[f - 1] == 0 && pf[f + 1] == 0) posscore[c] -= 20 * pf[f];
  }
}

}  // namespace

int evalposition(int side) {
  const int s = side;
  const int o = opponent[s];
  const int g = gamestate;
  int score;
  if (g >= 3) {
    score = matingscore(s, o);
  } else {
    int* posscore = board.h.posscore;
    if (g <= 1) {
      bishoplines(posscore);
      if (g == 1) openkingfile(posscore);
      pawnshield(posscore);
    }
    pawnstructure(posscore);
    const int* material = board.h.material;
    score = material[s] + posscore[s] - material[o] - posscore[o] + drawrandom() % 5;
  }
  // Repetition overrides every phase's score, so this comes last.
  if (repcount() >= 3) score = 0;
  return score;
}
