// Evaluation: the per-move table update with its phase machine, and the
// static evaluation's terms, random draw, mating formula and repetition rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

constexpr unsigned SEED = 4711;

int sq(const char* name) { return (name[0] - 'a') + 16 * (name[1] - '1'); }

// A new game on the given position; "" is the initial position.
int newgame(const char* fen = "") {
  seedrandom(SEED);
  drawkeys();
  initboard();
  initsquaretable();
  initattacktab();
  std::memset(sv, 0, sizeof sv);
  compplayer = BLACK;
  int side = WHITE;
  if (*fen != '\0') {
    EXPECT_TRUE(loadfen(fen, &side)) << fen;
  } else {
    flaglist[0] = board.h;
  }
  gamestate = 0;
  return side;
}

// ---- updatesquaretable ---------------------------------------------------------

TEST(HistoryDecay, ShiftsEveryEntryAsUnsigned) {
  newgame();
  movehist[0] = 1000;
  movehist[histindex(sq("e2"), sq("e4"))] = 4294967280u;
  movehist[4095] = 15;
  updatesquaretable();
  EXPECT_EQ(movehist[0], 62u);
  EXPECT_EQ(movehist[histindex(sq("e2"), sq("e4"))], 268435455u);
  EXPECT_EQ(movehist[4095], 0u);
}

struct PhaseCase {
  int ply, matwhite, matblack, computer, before, after;
  bool queensdoubled, endgamekings;
};
void PrintTo(const PhaseCase& c, std::ostream* os) {
  *os << "ply " << c.ply << " material " << c.matwhite << "-" << c.matblack << " computer "
      << (c.computer == WHITE ? "white" : "black") << " phase " << c.before << " to " << c.after;
}

class PhaseSwitch : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseSwitch, RaisesThePhaseWithItsTableEdits) {
  const PhaseCase& c = GetParam();
  newgame();
  board.h.ply = c.ply;
  board.h.material[WHITE] = c.matwhite;
  board.h.material[BLACK] = c.matblack;
  compplayer = c.computer;
  gamestate = c.before;
  int base[3][8][128];
  std::memcpy(base, oldsv, sizeof base);

  updatesquaretable();
  EXPECT_EQ(gamestate, c.after);

  // Queen tables: doubled only by the switch into the middle game.
  const int q = c.queensdoubled ? 2 : 1;
  EXPECT_EQ(oldsv[WHITE][QUEEN][sq("e6")], 10 * q);
  EXPECT_EQ(oldsv[WHITE][QUEEN][sq("d8")], 20 * q);
  EXPECT_EQ(oldsv[BLACK][QUEEN][sq("e3")], 10 * q);
  EXPECT_EQ(oldsv[BLACK][QUEEN][sq("d1")], 20 * q);
  // King tables: the end-game table, the same for both colours.
  for (int colour : {WHITE, BLACK}) {
    const int* k = oldsv[colour][KING];
    if (c.endgamekings) {
      EXPECT_EQ(k[sq("a1")], 1);
      EXPECT_EQ(k[sq("d1")], 5);
      EXPECT_EQ(k[sq("a4")], 4);
      EXPECT_EQ(k[sq("e4")], 20);
      EXPECT_EQ(k[sq("d5")], 20);
      EXPECT_EQ(k[sq("h8")], 1);
    } else {
      EXPECT_EQ(std::memcmp(k, base[colour][KING], sizeof base[colour][KING]), 0);
    }
  }
  const auto& values = c.endgamekings ? endgamevalue : openingvalue;
  for (int t = 0; t < 7; ++t) EXPECT_EQ(piecevalue[t], values[static_cast<std::size_t>(t)]);
  // Nothing else of oldsv moves.
  for (int colour = 0; colour < 3; ++colour)
    for (int t = 0; t < 8; ++t)
      if (t != QUEEN && t != KING) {
        EXPECT_EQ(std::memcmp(oldsv[colour][t], base[colour][t], sizeof base[colour][t]), 0);
      }

  // sv is oldsv, plus the map for the four pieces, plus the development
  // penalty while the game is still in the opening.
  const int penalty = c.after == 0 ? -5 : 0;
  const int undeveloped[3][2][2] = {
      {}, {{sq("b1"), sq("g1")}, {sq("c1"), sq("f1")}}, {{sq("b8"), sq("g8")}, {sq("c8"), sq("f8")}}};
  for (int colour : {WHITE, BLACK})
    for (int t = PAWN; t <= KING; ++t)
      for (int j = 0; j < 128; ++j) {
        int expected = oldsv[colour][t][j];
        if (t >= KNIGHT && t <= QUEEN) expected += minefield[colour][j];
        if ((t == KNIGHT || t == BISHOP) &&
            (j == undeveloped[colour][t - KNIGHT][0] || j == undeveloped[colour][t - KNIGHT][1]))
          expected += penalty;
        ASSERT_EQ(sv[colour][t][j], expected) << "colour " << colour << " type " << t << " sq " << j;
      }
  // The map is rebuilt in every phase, the mating one included.
  EXPECT_EQ(minefield[WHITE][sq("e8")], 8);
  EXPECT_EQ(minefield[BLACK][sq("e1")], 8);
  EXPECT_EQ(minefield[WHITE][sq("c6")], -19);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhaseSwitch,
    ::testing::Values(
        PhaseCase{20, 3900, 3900, BLACK, 0, 0, false, false},
        PhaseCase{21, 3900, 3900, BLACK, 0, 1, true, false},
        PhaseCase{21, 3900, 3900, BLACK, 1, 1, false, false},
        PhaseCase{40, 3900, 3900, BLACK, 2, 2, false, false},
        PhaseCase{30, 1499, 1499, BLACK, 1, 2, false, true},
        PhaseCase{30, 1500, 1499, BLACK, 1, 1, false, false},
        PhaseCase{30, 1499, 1500, BLACK, 1, 1, false, false},
        PhaseCase{0, 1499, 1499, WHITE, 0, 2, false, true},
        PhaseCase{40, 1000, 1000, BLACK, 2, 2, false, false},
        PhaseCase{40, 299, 500, BLACK, 2, 3, false, false},
        PhaseCase{40, 300, 500, BLACK, 2, 2, false, false},
        PhaseCase{40, 299, 499, BLACK, 2, 2, false, false},
        PhaseCase{40, 500, 299, WHITE, 2, 3, false, false},
        PhaseCase{40, 500, 299, BLACK, 2, 2, false, false},
        // The mating test does not wait for the end game.
        PhaseCase{0, 299, 3900, BLACK, 0, 3, false, false},
        // One call can pass through every phase.
        PhaseCase{21, 200, 1400, BLACK, 0, 3, true, true}));

TEST(Minefield, InitialPositionPicture) {
  newgame();
  updatesquaretable();
  const struct { const char* square; int white; } cases[] = {
      {"e8", 8}, {"d7", 7}, {"e7", 7}, {"f7", 7}, {"a1", 1}, {"e1", 1}, {"h1", 1},
      {"e6", -14}, {"c6", -19}, {"f6", -19}, {"a6", -11}, {"h6", -10}, {"e4", 4},
  };
  for (const auto& c : cases) {
    const int s = sq(c.square);
    EXPECT_EQ(minefield[WHITE][s], c.white) << c.square;
    // Black's map is the same picture mirrored.
    EXPECT_EQ(minefield[BLACK][s ^ 0x70], c.white) << c.square;
  }
  EXPECT_EQ(sv[WHITE][KNIGHT][sq("b1")], -4);
  EXPECT_EQ(sv[WHITE][KNIGHT][sq("c3")], 12);
  EXPECT_EQ(sv[WHITE][KNIGHT][sq("f3")], 12);
  EXPECT_EQ(sv[WHITE][BISHOP][sq("c1")], -4);
  EXPECT_EQ(sv[BLACK][KNIGHT][sq("g8")], -4);
  EXPECT_EQ(std::memcmp(sv[WHITE][PAWN], oldsv[WHITE][PAWN], sizeof sv[WHITE][PAWN]), 0);

  // Developing a knight is worth 16 to White's positional score.
  MoveList list;
  list.last = -1;
  genmoves(WHITE, list);
  for (int i = 0; i <= list.last; ++i)
    if (list.moves[i].from == sq("g1") && list.moves[i].to == sq("f3")) {
      board.h.posscore[WHITE] = 0;
      playmove(WHITE, list.moves[i]);
      EXPECT_EQ(board.h.posscore[WHITE], 16);
    }
}

TEST(Minefield, EnemyMovesCostTheirPieceWeight) {
  // White: king e3, queen a4, rook h4, bishop a1, knight c2, pawn d3.
  newgame("5k2/8/8/8/Q6R/3PK3/2N5/B7 w - - 0 1");
  updatesquaretable();
  const struct { const char* square; int black; } cases[] = {
      {"d4", 7 - 5 - 5 - 2 - 1},  // bishop, knight, rook, queen, king and pawn
      {"h5", 5 - 2},              // rook only
      {"a5", 4 - 1},              // queen only
      {"b2", 5 - 5},              // bishop only
      {"e1", 6 - 5},              // knight only
      {"f2", 7},                  // king only
      {"e4", 7 - 10 - 2 - 1},     // the pawn's attack, the rook and the queen
  };
  for (const auto& c : cases) EXPECT_EQ(minefield[BLACK][sq(c.square)], c.black) << c.square;
}

// ---- evalposition --------------------------------------------------------------

struct TermCase {
  const char* fen;
  int phase;
  int white, black;  // posscore after one call, from 0
};
void PrintTo(const TermCase& c, std::ostream* os) { *os << c.fen << " phase " << c.phase; }

class EvalTerms : public ::testing::TestWithParam<TermCase> {};

TEST_P(EvalTerms, AddsThePhaseTermsIntoPosscore) {
  const TermCase& c = GetParam();
  const int side = newgame(c.fen);
  gamestate = c.phase;
  board.h.posscore[WHITE] = board.h.posscore[BLACK] = 0;
  const Header before = board.h;
  const int v = evalposition(side);
  EXPECT_EQ(board.h.posscore[WHITE], c.white);
  EXPECT_EQ(board.h.posscore[BLACK], c.black);
  const int o = opponent[side];
  const int diff = board.h.material[side] + board.h.posscore[side] - board.h.material[o] -
                   board.h.posscore[o];
  if (c.phase <= 2) {
    EXPECT_GE(v - diff, 0);
    EXPECT_LE(v - diff, 4);
  }
  Header after = board.h;
  after.posscore[WHITE] = before.posscore[WHITE];
  after.posscore[BLACK] = before.posscore[BLACK];
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0) << "only posscore may change";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EvalTerms,
    ::testing::Values(
        // Shields of d2-f2 and d7-f7; no bishop sees a king, queen or rook.
        TermCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 12, 12},
        TermCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 12, 12},
        TermCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2, 0, 0},
        // Pawn structure, the end game isolating it from the king terms.
        TermCase{"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 2, 0, 0},
        TermCase{"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", 2, -20, 0},
        TermCase{"4k3/8/8/8/8/8/6P1/4K3 w - - 0 1", 2, -20, 0},
        TermCase{"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", 2, 0, 0},
        TermCase{"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", 2, 0, 0},
        TermCase{"4k3/8/8/8/8/1P6/1P6/4K3 w - - 0 1", 2, -50, 0},
        TermCase{"4k3/8/8/8/2P5/2P5/2P5/4K3 w - - 0 1", 2, -75, 0},
        TermCase{"4k3/8/8/8/8/2P5/2PP4/4K3 w - - 0 1", 2, -10, 0},
        TermCase{"4k3/3p4/3p4/8/8/8/8/4K3 b - - 0 1", 2, 0, -50},
        TermCase{"4k3/3p4/3p4/8/8/8/8/4K3 b - - 0 1", 3, 0, 0},
        // Open king files count only in the middle game.
        TermCase{"6k1/8/8/8/8/8/8/6K1 w - - 0 1", 0, 0, 0},
        TermCase{"6k1/8/8/8/8/8/8/6K1 w - - 0 1", 1, -50, -50},
        TermCase{"6k1/8/8/8/8/8/8/6K1 w - - 0 1", 2, 0, 0},
        // Shield: both ranks count for one file; doubled g-pawns cost 10;
        // only the own pawns on the king file, so 10 for each side.
        TermCase{"6k1/8/8/8/8/6P1/5PPP/6K1 w - - 0 1", 0, 4, 0},
        TermCase{"6k1/8/8/8/8/6P1/5PPP/6K1 w - - 0 1", 1, -6, -10},
        TermCase{"6k1/8/8/8/8/6P1/5PPP/6K1 w - - 0 1", 2, -10, 0},
        // Shields at the edges of the board.
        TermCase{"7k/8/8/8/8/8/6PP/7K w - - 0 1", 0, 8, 0},
        TermCase{"k7/pp6/8/8/8/8/8/7K b - - 0 1", 0, 0, 8},
        // Bishop lines ignore what stands between (pawns d2-g5 here).
        TermCase{"7k/8/7q/6P1/5P2/4P3/3P4/K1B5 w - - 0 1", 0, 5, 0},
        TermCase{"7k/8/7q/6P1/5P2/4P3/3P4/K1B5 w - - 0 1", 1, -45, -50},
        TermCase{"7k/8/7q/6P1/5P2/4P3/3P4/K1B5 w - - 0 1", 2, 0, 0},
        // A knight on the line keeps the king out of check and changes nothing.
        TermCase{"8/8/7q/8/8/k7/1n6/2B1K3 w - - 0 1", 0, 10, 0},
        TermCase{"5b1k/8/8/8/1N6/K7/8/8 b - - 0 1", 0, 0, 5}));

TEST(EvalAccumulate, TermsAddUpOnRepeatedCalls) {
  newgame();
  board.h.posscore[WHITE] = board.h.posscore[BLACK] = 0;
  evalposition(WHITE);
  evalposition(BLACK);
  EXPECT_EQ(board.h.posscore[WHITE], 24);
  EXPECT_EQ(board.h.posscore[BLACK], 24);
}

TEST(EvalRandom, OneDrawInPhasesZeroToTwoNoneInMating) {
  for (int phase = 0; phase <= 3; ++phase) {
    for (unsigned seed : {1u, 2u, 3u, 99u}) {
      newgame("4k3/8/8/8/8/2P5/2PP4/4K3 w - - 0 1");
      gamestate = phase;
      seedrandom(seed);
      const int first = drawrandom();
      const int second = drawrandom();
      seedrandom(seed);
      const int v = evalposition(WHITE);
      const int next = drawrandom();
      const int diff = board.h.material[WHITE] + board.h.posscore[WHITE] -
                       board.h.material[BLACK] - board.h.posscore[BLACK];
      if (phase <= 2) {
        EXPECT_EQ(v, diff + first % 5) << "phase " << phase;
        EXPECT_EQ(next, second) << "phase " << phase;
      } else {
        EXPECT_EQ(next, first) << "no draw in the mating phase";
      }
    }
  }
}

TEST(EvalMating, DrivesTheLoneKingToTheEdge) {
  const struct { const char* fen; int matwhite, matblack, expected; } cases[] = {
      {"k7/8/2K5/8/8/8/8/8 w - - 0 1", 900, 0, 900 + 80 - 0 - 10},
      {"k7/8/2K5/8/8/8/8/8 b - - 0 1", 900, 0, -900 + 80 - 20 - 10},
      {"8/8/8/3k4/8/8/8/K7 w - - 0 1", 500, 0, 500 + 80 - 30 - 20},
      {"8/8/8/3k4/8/8/8/K7 b - - 0 1", 500, 0, -500 + 80 - 0 - 20},
      {"7K/8/8/8/8/8/8/k7 w - - 0 1", 1400, 200, 1200 + 80 - 0 - 35},
  };
  for (const auto& c : cases) {
    const int side = newgame(c.fen);
    gamestate = 3;
    board.h.material[WHITE] = c.matwhite;
    board.h.material[BLACK] = c.matblack;
    board.h.posscore[WHITE] = 7;
    board.h.posscore[BLACK] = -3;
    EXPECT_EQ(evalposition(side), c.expected) << c.fen;
    EXPECT_EQ(evalposition(side), c.expected) << c.fen;
    EXPECT_EQ(board.h.posscore[WHITE], 7);
    EXPECT_EQ(board.h.posscore[BLACK], -3);
  }
}

TEST(EvalRepetition, ThirdOccurrenceScoresZeroInEveryPhase) {
  // Every row 0..6 holds the key; only rows of the side to move from
  // fiftybase on count, so 2 and 1 give three occurrences, 3 gives two.
  const struct { int fiftybase; bool drawn; } cases[] = {
      {0, true}, {1, true}, {2, true}, {3, false}, {5, false}, {7, false},
  };
  for (int phase = 0; phase <= 3; ++phase)
    for (const auto& c : cases) {
      newgame("k7/8/2K5/8/8/8/8/8 w - - 0 1");
      gamestate = phase;
      board.h.material[WHITE] = 2000;
      board.h.material[BLACK] = 0;
      board.h.ply = 6;
      board.h.fiftybase = c.fiftybase;
      for (int k = 0; k <= 6; ++k) flaglist[k] = board.h;
      const int v = evalposition(WHITE);
      if (c.drawn) {
        EXPECT_EQ(v, 0) << "phase " << phase << " fiftybase " << c.fiftybase;
      } else {
        EXPECT_GT(v, 1000) << "phase " << phase << " fiftybase " << c.fiftybase;
      }
    }
}

}  // namespace
