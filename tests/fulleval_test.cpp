// The full evaluation: colour symmetry, the draws it knows, and the order of
// a few positions any player would rank the same way.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// Sets up a position; returns the side to move.
int setup(const std::string& fen) {
  seedrandom(1);
  drawkeys();
  initboard();
  initattacktab();
  int side = WHITE;
  EXPECT_TRUE(loadfen(fen.c_str(), &side)) << fen;
  return side;
}

// The same position with the board turned over and the colours swapped:
// ranks reversed, case swapped, side to move, castling and en passant too.
std::string mirror(const std::string& fen) {
  std::string fields[6];
  int n = 0;
  for (char ch : fen) {
    if (ch == ' ') {
      if (n < 5) ++n;
      continue;
    }
    fields[n] += ch;
  }
  std::string ranks[8];
  int r = 0;
  for (char ch : fields[0]) {
    if (ch == '/') {
      ++r;
      continue;
    }
    if (r < 8) ranks[r] += std::isalpha(static_cast<unsigned char>(ch)) ? static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch)) : ch;
  }
  std::string out;
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
  out += fields[1] == "w" ? " b " : " w ";
  std::string castle;
  for (char ch : fields[2]) castle += ch == '-' ? ch : static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
  std::string up, low;
  for (char ch : castle) (std::isupper(static_cast<unsigned char>(ch)) ? up : low) += ch;
  out += (castle == "-" ? "-" : up + low) + " ";
  std::string ep = fields[3];
  if (ep.size() == 2) ep[1] = static_cast<char>('1' + '8' - ep[1]);
  out += ep + " " + (fields[4].empty() ? "0" : fields[4]) + " " + (fields[5].empty() ? "1" : fields[5]);
  return out;
}

int scoreof(const std::string& fen) {
  const int side = setup(fen);
  return fulleval(side);
}

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "6k1/5ppp/8/3P4/8/8/5PPP/3R2K1 b - - 0 1",
    "8/8/4k3/8/8/3B4/1P6/1K6 w - - 0 1",
    "2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P4N2/1P3PPP/2R3K1 w - - 0 1",
};

TEST(FullEval, MirroredPositionScoresTheSameForTheSideToMove) {
  for (const char* fen : positions) {
    const int a = scoreof(fen);
    const int b = scoreof(mirror(fen));
    EXPECT_EQ(a, b) << fen << " / " << mirror(fen);
  }
}

TEST(FullEval, DeadDrawsScoreZero) {
  const char* const draws[] = {
      "8/8/4k3/8/8/3K4/8/8 w - - 0 1",
      "8/8/4k3/8/8/3KB3/8/8 b - - 0 1",
      "8/8/4k3/8/8/3KN3/8/8 w - - 0 1",
      "8/8/3nk3/8/8/3K4/8/8 w - - 0 1",
  };
  for (const char* fen : draws) EXPECT_EQ(scoreof(fen), 0) << fen;
}

TEST(FullEval, KnownDrawishEndingsScaleTowardZero) {
  // Rook pawn whose promotion square the bishop cannot cover, the defending
  // king in the corner: nothing. The right bishop wins.
  EXPECT_EQ(scoreof("k7/8/8/8/8/8/P7/2B1K3 w - - 0 1"), 0);
  EXPECT_GT(scoreof("k7/8/8/8/8/8/P7/3BK3 w - - 0 1"), 200);
  // Two knights, a lone minor ahead of pawns: no win.
  EXPECT_EQ(scoreof("8/8/4k3/8/8/3KNN2/8/8 w - - 0 1"), 0);
  // Opposite bishops with a pawn more count for less than bishops of one colour.
  const int opposite = scoreof("4k3/4b3/8/8/3P4/4P3/4B3/4K3 w - - 0 1");
  const int same = scoreof("4k3/5b2/8/8/3P4/4P3/4B3/4K3 w - - 0 1");
  EXPECT_GT(opposite, 0);
  EXPECT_LT(2 * opposite, same);
}

TEST(FullEval, PassedPawnsCountByRankAndByWhetherTheyCanBeStopped) {
  EXPECT_GT(scoreof("4k3/P7/8/8/8/8/8/4K3 w - - 0 1"), scoreof("4k3/8/8/8/8/P7/8/4K3 w - - 0 1"));
  // The same pawn, with the black king outside its square and inside it.
  EXPECT_GT(scoreof("8/8/8/8/8/k7/7P/4K3 w - - 0 1"), scoreof("8/8/5k2/8/8/8/7P/4K3 w - - 0 1") + 100);
}

TEST(FullEval, TraceIsTheScoreAsALinearFormOfTheWeights) {
  for (const char* fen : positions) {
    const int side = setup(fen);
    const int v = fullevaltrace(side);
    EXPECT_EQ(v, fulleval(side)) << fen;
    double mg = 0, eg = 0;
    for (int k = 0; k < FULLPAIRS; ++k) {
      mg += fulltrace.coef[k] * fullweights[static_cast<std::size_t>(2 * k)];
      eg += fulltrace.coef[k] * fullweights[static_cast<std::size_t>(2 * k + 1)];
    }
    const double linear = (mg * fulltrace.phase + eg * (24 - fulltrace.phase)) / 24 * fulltrace.scale / 64;
    EXPECT_NEAR(linear, side == WHITE ? v : -v, 3.0) << fen;
  }
}

}  // namespace
