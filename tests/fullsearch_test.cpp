// The full-strength search: its bench signature, the tactics it finds on a
// fixed node count, its draws and mates, its limits and lines, and the switch
// that chooses it in each front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchcore.h"
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/options.h"
#include "frontend/timeman.h"
#include "search/fullsearch.h"
#include "search/search.h"

namespace {

// A new game on the position, seeded, both tables cleared.
int newgame(const char* fen) {
  seedrandom(BENCHSEED);
  cleartrans();
  drawkeys();
  initboard();
  initsquaretable();
  initattacktab();
  int side = WHITE;
  EXPECT_TRUE(loadfen(fen, &side)) << fen;
  player = compplayer = side;
  end_game = 0;
  updatesquaretable();
  EXPECT_TRUE(fullready());
  fullclear();
  return side;
}

std::string word(const Move& m) {
  std::string w;
  w += static_cast<char>('a' + (m.from & 7));
  w += static_cast<char>('1' + (m.from >> 4));
  w += static_cast<char>('a' + (m.to & 7));
  w += static_cast<char>('1' + (m.to >> 4));
  if (m.special > 0) w += " nbrq"[m.special - 1];
  return w;
}

SearchResult fullthink(int side, int depth, std::int64_t nodelimit = 0, int lines = 1,
                       bool (*report)(const IterationReport&) = nullptr) {
  SearchRequest q;
  q.side = side;
  q.depth = depth;
  q.nodes = nodelimit;
  q.lines = lines;
  q.report = report;
  q.full = true;
  return think(q);
}

TEST(FullSearch, BenchSignature) {
  const BenchResult r = runbench(FULLBENCHDEPTH, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.total, 1047620);
  // The documented search's signature stays.
  EXPECT_EQ(runbench(5).total, 311706);
}

// scripts/tactics.epd with the best moves in coordinates; the search gets a
// fixed node count for each and must find at least the floor of them.
TEST(FullSearch, FindsTheTacticsOnAFixedNodeCount) {
  const struct {
    const char* fen;
    const char* best;  // one of these, blank-separated
    const char* id;
  } cases[] = {
      {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", "g3g6", "WAC.001"},
      {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1", "e3g3", "WAC.003"},
      {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", "h6h7", "WAC.004"},
      {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", "c6c4", "WAC.005"},
      {"7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - 0 1", "b6b7", "WAC.006"},
      {"rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq - 0 1", "g4e3", "WAC.007"},
      {"r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - 0 1", "e7f7", "WAC.008"},
      {"3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1", "d6h2", "WAC.009"},
      {"2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - - 0 1", "h4h7", "WAC.010"},
      {"r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq - 0 1", "f3c6", "WAC.011"},
      {"4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - - 0 1", "g4f3", "WAC.012"},
      {"5rk1/pp4p1/2n1p2p/2Npq3/2p5/6P1/P3P1BP/R4Q1K w - - 0 1", "f1f8", "WAC.013"},
      {"r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1", "h3h7", "WAC.014"},
      {"1R6/1brk2p1/4p2p/p1P1Pp2/P7/6P1/1P4P1/2R3K1 w - - 0 1", "b8b7", "WAC.015"},
      {"r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - - 0 1", "e2c3", "WAC.016"},
      {"1k5r/pppbn1pp/4q1r1/1P3p2/2NPp3/1QP5/P4PPP/R1B1R1K1 w - - 0 1", "c4e5", "WAC.017"},
      {"R7/P4k2/8/8/8/8/r7/6K1 w - - 0 1", "a8h8", "WAC.018"},
      {"r1b2rk1/ppbn1ppp/4p3/1QP4q/3P4/N4N2/5PPP/R1B2RK1 w - - 0 1", "c5c6", "WAC.019"},
      {"r2qkb1r/1ppb1ppp/p7/4p3/P1Q1P3/2P5/5PPP/R1B2KNR b kq - 0 1", "d7b5", "WAC.020"},
      {"8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1", "f5f6", "WAC.022"},
      {"8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1", "f4f5", "WAC.023"},
      {"8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1", "c6e4", "WAC.024"},
      {"5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1", "h4h3", "WAC.025"},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "h5f7", "scholar"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "backrank"},
      {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1", "WAC.050"},
      {"r2qkbnr/ppp2ppp/2np4/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 1", "c4f7", "legal"},
      {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", "g5f7", "smothered"},
  };
  constexpr std::int64_t NODES = 300000;
  constexpr int FLOOR = 25;  // of 28; 27 when this floor was set
  int solved = 0;
  std::string missed;
  for (const auto& c : cases) {
    const int side = newgame(c.fen);
    const SearchResult r = fullthink(side, MAXDEPTH, NODES);
    ASSERT_TRUE(r.chosen) << c.id;
    EXPECT_LE(r.nodes, NODES + STOPINTERVAL) << c.id;
    const std::string got = word(r.move);
    std::string best(" ");
    best.append(c.best).append(" ");
    if (best.find(" " + got + " ") != std::string::npos) {
      ++solved;
    } else {
      missed.append(" ").append(c.id).append(":").append(got);
    }
  }
  EXPECT_GE(solved, FLOOR) << "missed" << missed;
}

// Mates are scored as mates and played; no stalemate is given away; a
// position with a perpetual check scores as a draw.
TEST(FullSearch, MatesDrawsAndTheFiftyMoveRule) {
  const struct {
    const char* fen;
    int depth;
    const char* best;  // "" for any
    int score;         // the last iteration's, in the documented points
    bool exact;        // the score is exactly that, else at least it
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, "a1a8", MATESCORE, true},
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 4, "a8b8", -MATESCORE, true},
      // Queen and king against king: never the stalemating Qb6.
      {"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", 6, "", 2000, false},
      // The fifty-move count: no mate in one, and at 98 every other line is a draw.
      {"k7/8/8/3K4/8/8/8/1Q6 w - - 0 80", 6, "", 1000, false},
      {"k7/8/8/3K4/8/8/8/1Q6 w - - 98 80", 6, "", 0, true},
  };
  for (const auto& c : cases) {
    const int side = newgame(c.fen);
    static int last;
    const SearchResult r = fullthink(side, c.depth, 0, 1, [](const IterationReport& i) {
      last = i.score;
      return true;
    });
    ASSERT_TRUE(r.chosen) << c.fen;
    if (*c.best != '\0') {
      EXPECT_EQ(word(r.move), c.best) << c.fen;
    }
    if (c.exact)
      EXPECT_EQ(last, c.score) << c.fen;
    else
      EXPECT_GE(last, c.score) << c.fen;
    // Qb6 stalemates.
    EXPECT_NE(word(r.move), "b1b6") << c.fen;
  }
  // A mate on the hundredth ply still counts.
  const int side = newgame("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
  static int last;
  fullthink(side, 4, 0, 1, [](const IterationReport& i) {
    last = i.score;
    return true;
  });
  EXPECT_EQ(last, MATESCORE);
}

// MultiPV: the best lines best first, each its own first move.
TEST(FullSearch, MultiPvLinesBestFirst) {
  const int side = newgame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  static std::vector<std::vector<std::string>> seen;
  seen.clear();
  fullthink(side, 8, 0, 3, [](const IterationReport& r) {
    if (!r.complete) return true;
    EXPECT_EQ(r.nlines, 3);
    std::vector<std::string> firsts;
    for (int k = 0; k < r.nlines; ++k) {
      const PvLine& l = r.lines[k];
      EXPECT_GT(l.count, 0);
      firsts.push_back(word(l.moves[l.count]));
      EXPECT_EQ(firsts.back(), word(r.moves->moves[k]));
      if (k > 0) {
        EXPECT_GE(r.moves->moves[k - 1].score, r.moves->moves[k].score);
      }
    }
    seen.push_back(firsts);
    return true;
  });
  ASSERT_EQ(seen.size(), 8u);
  for (const auto& f : seen) {
    EXPECT_NE(f[0], f[1]);
    EXPECT_NE(f[1], f[2]);
    EXPECT_NE(f[0], f[2]);
  }
}

// MultiPV's lines carry exact scores: a move that failed low against the
// k-th best is never shown above the moves searched exactly, so the best
// line scores near what the single-line search finds for the position.
TEST(FullSearch, MultiPvBestLineScoresAsTheSingleLine) {
  static int last;
  const auto keep = [](const IterationReport& r) {
    if (r.complete) last = r.nlines > 0 ? r.moves->moves[0].score : r.score;
    return true;
  };
  for (const char* fen : {"r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
                          "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"}) {
    SCOPED_TRACE(fen);
    fullthink(newgame(fen), 10, 0, 1, keep);
    const int single = last;
    fullthink(newgame(fen), 10, 0, 3, keep);
    EXPECT_NEAR(last, single, 40);
  }
}

// A position the game held once before the root is no draw when the line
// comes back to it: here every check of the mating side repeats one, and
// scored as draws they hid a mate (the review marked the moves blunders).
TEST(FullSearch, ASecondOccurrenceFromTheGameIsNoDraw) {
  static const char* const game =
      "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 f2f3 e7e5 d4b3 f8e7 f1b5 b8c6 c2c4 e8g8 b1a3 a7a6 "
      "b5c6 b7c6 c1d2 a6a5 e1f2 d6d5 d2e3 c8e6 h1g1 a5a4 e4d5 c6d5 b3c1 d5d4 e3d4 e7a3 g1e1 e5d4 "
      "g2g3 a3b2 e1e6 f7e6 a1b1 f6g4 f2f1 d8f6 f1g1 b2c1 d1e2 c1e3 g1h1 f6f3 e2g2 f3f5 b1c1 g4f2 "
      "h1g1 f2d1 g1h1 d1f2 h1g1 f2g4";
  int side = newgame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ASSERT_TRUE(playline(game, &side));
  static int last;
  fullthink(side, 10, 0, 1, [](const IterationReport& r) {
    if (r.complete) last = r.score;
    return true;
  });
  EXPECT_LT(last, -500) << "White, mated soon, scored " << last;
}

// The switch: Classic is the documented search to the node, Full is not.
TEST(FullSearch, TheRequestChoosesTheSearch) {
  for (int depth : {4, 5}) {
    newgame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    maxdepth = depth;
    maxtime = DEFAULTMAXTIME;
    disppv = 0;
    do_resign = 0;
    timeleft = 1;
    nodes = 0;
    firstlevel(WHITE);
    const std::int64_t documented = nodes;
    const Move documentedmove = bmove;
    newgame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    SearchRequest q;
    q.side = WHITE;
    q.depth = depth;
    const SearchResult classic = think(q);
    EXPECT_EQ(classic.nodes, documented);
    EXPECT_TRUE(samemove(classic.move, documentedmove));
    newgame("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    q.full = true;
    EXPECT_NE(think(q).nodes, documented);
  }
}

// Under the clock a move of the full search takes at most a tenth of the
// time left (less the overhead and the reserve), and never more than the
// documented budget.
TEST(FullSearch, ClockShareIsATenthAtMost) {
  const struct {
    std::int64_t left, inc;
    int togo;
  } cases[] = {{600000, 0, 0}, {30000, 1000, 0}, {5000, 0, 0}, {3000, 1000, 0}, {120000, 0, 40}, {900, 0, 0}};
  for (const auto& c : cases) {
    const MoveTime t = clocktime(c.left, c.inc, c.togo, 30);
    const MoveTime f = fulltime(t, c.left, c.inc, 30);
    const std::int64_t tenth = (c.left - 30 - std::min<std::int64_t>((c.left - 30) / 4, 1000)) / 10;
    EXPECT_LE(f.hard, std::max<std::int64_t>(tenth, 1)) << c.left;
    EXPECT_LE(f.target, f.hard) << c.left;
    EXPECT_LE(f.target, t.target) << c.left;
    EXPECT_GE(f.target, 1) << c.left;
  }
  EXPECT_EQ(fulltime(clocktime(600000, 0, 0, 30), 600000, 0, 30).hard, 59897);
}

}  // namespace
