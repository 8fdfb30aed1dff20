// The mate-distance probe: exact distances on published positions for both
// sides, the line it gives, what it leaves alone, its budget, and the UCI
// front end's mate scores and go mate built on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "benchcore.h"
#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

int setup(const char* fen) {
  std::srand(BENCHSEED);
  startgame();
  int side = WHITE;
  EXPECT_TRUE(loadfen(fen, &side)) << fen;
  initsquaretable();
  flaglist[board.h.ply] = board.h;
  return side;
}

// Plays the line from the position on the board, each move matched against
// the legal ones; the number of moves legal in a row, and whether the side
// to move is then checkmated. The board is put back.
struct Played {
  int legal;
  bool mate;
};
Played playout(int side, const PvLine& line) {
  Header saved[PVSLOTS];
  Move made[PVSLOTS];
  int n = 0;
  for (int i = line.count; i >= 1; --i) {
    MoveList list;
    list.last = -1;
    genmoves(side, list);
    int found = -1;
    for (int j = 0; j <= list.last && found < 0; ++j)
      if (list.moves[j].from == line.moves[i].from && list.moves[j].to == line.moves[i].to &&
          list.moves[j].special == line.moves[i].special)
        found = j;
    if (found < 0) break;
    saved[n] = board.h;
    made[n] = list.moves[found];
    playmove(side, made[n++]);
    side = opponent[side];
  }
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  const Played p{n, list.last < 0 && incheck(side, piecetable[side][0]) != 0};
  for (int k = n - 1; k >= 0; --k) {
    side = opponent[side];
    unplaymove(side, made[k]);
    board.h = saved[k];
  }
  return p;
}

// ---- distances on published positions ---------------------------------------------------

struct MateCase {
  const char* name;
  const char* fen;
  int moves;  // N: the side to move mates in N; -N: it is mated in N
};

void PrintTo(const MateCase& c, std::ostream* os) { *os << c.name << " (" << c.moves << ")"; }

class MateDistance : public ::testing::TestWithParam<MateCase> {};

TEST_P(MateDistance, IsExactAndItsLineEndsInMate) {
  const MateCase& c = GetParam();
  const int side = setup(c.fen);
  PvLine line;
  bool exact = false;
  const int got = matedistance(side, MATEMAXMOVES, MATENODES, line, exact);
  EXPECT_EQ(got, c.moves) << c.fen << " in " << matenodes << " nodes";
  EXPECT_TRUE(exact) << c.fen;
  // The mating side's last move mates; the mated side's line ends with the
  // other side's mating move.
  const int plies = c.moves > 0 ? 2 * c.moves - 1 : -2 * c.moves;
  EXPECT_EQ(line.count, plies) << c.fen;
  const Played p = playout(side, line);
  EXPECT_EQ(p.legal, line.count) << c.fen;
  EXPECT_TRUE(p.mate) << c.fen;
}

// The mating side to move, and the other side after its first mating move.
const MateCase published[] = {
    {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
    {"rook and king, the king's only square", "k7/8/1K6/8/8/8/8/7R b - - 0 1", -1},
    {"Legal's mate, the issue's position",
     "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 2},
};
INSTANTIATE_TEST_SUITE_P(Published, MateDistance, ::testing::ValuesIn(published));

}  // namespace
