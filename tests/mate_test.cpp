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
#include "frontend/options.h"
#include "frontend/reply.h"
#include "quietinput.h"
#include "search/search.h"
#include "ucisession.h"
#include "ucitext.h"

namespace {

int setup(const char* fen) {
  seedrandom(BENCHSEED);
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
  // On twice the nodes while they run out, as the front end probes a mate
  // the search reports again.
  int got = 0;
  for (std::int64_t budget = MATENODES; budget <= 4 * MATENODES; budget *= 2) {
    got = matedistance(side, MATEMAXMOVES, budget, line, exact);
    if (exact || !mateunfinished) break;
  }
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

// From published games and opening traps: the mating side to move, and the
// other side after a move of the mating line.
const MateCase published[] = {
    {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
    {"Scholar's mate", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1},
    {"Fool's mate, Black mates",
     "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", 1},
    {"king and rook, the king's only square", "k7/8/1K6/8/8/8/8/7R b - - 0 1", -1},
    {"Opera game, after Qb8+", "1Q2kb1r/p2n1ppp/4q3/4p1B1/4P3/8/PPP2PPP/2KR4 b k - 1 16", -1},
    {"Legal's mate, the issue's position",
     "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 2},
    {"Opera game, before Qb8+", "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 0 16", 2},
    {"Reti-Tartakower, after Qd8+",
     "rnbQkb1r/pp3ppp/2p5/4q3/4n3/8/PPPB1PPP/2KR1BNR b kq - 1 9", -2},
    {"Reti-Tartakower, before Qd8+",
     "rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq - 0 9", 3},
    {"Immortal game, before Nxg7+",
     "r1b1k1nr/p2p1ppp/n2B4/1p1NPN1P/6P1/3P1Q2/P1P1K3/q5b1 w kq - 2 21", 3},
    {"Evergreen game, after Qxd7+",
     "1r2k1r1/pbpQnp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 b - - 0 21", -3},
    {"Evergreen game, before Qxd7+",
     "1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3R2K1 w - - 0 21", 4},
    {"Byrne-Fischer, Black mates", "1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/4K3 b - - 7 37", 4},
    {"Byrne-Fischer, White is mated", "1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/5K2 w - - 6 37", -4},
    {"Byrne-Fischer, before Bc5+", "1Q6/5pk1/2p3p1/1pbbN2p/4n2P/8/r5P1/5K2 b - - 5 36", 5},
    {"Lasker-Thomas, before Neg4+",
     "rn3r2/pbppq1p1/1p2pN1k/4N3/3P4/3B4/PPP2PPP/R3K2R w KQ - 1 13", 5},
    {"Lasker-Thomas, after Qxh7+",
     "rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 12", -5},
};
INSTANTIATE_TEST_SUITE_P(Published, MateDistance, ::testing::ValuesIn(published));

// The suite of scripts/mates.epd (published games and traps, both sides, 1 to
// 7 moves), in its order, with the distances stockfish gives: the probe as
// the front end runs it (the side expected from the search's score, up to
// 8,000,000 nodes) finds each distance, exact or as a bound, whose line ends
// in the mate within it: a mating side's never longer, a mated side's never
// shorter.
struct SuiteCase {
  const char* fen;
  int moves;
};
constexpr SuiteCase SUITE[] = {
    {"r1b1kbnr/pppp1Npp/8/8/3nq3/8/PPPPBP1P/RNBQKR2 b Qkq - 1 7", 1},  // Blackburne Shilling trap
    {"r1b1k2r/ppppqppp/2n5/4n3/1PP2B2/5N2/1P1NPPPP/R2QKB1R b KQkq - 0 8", 1},  // Budapest gambit trap
    {"1Q6/5pk1/2p3p1/1pbbN2p/4n2P/8/r5P1/5K2 b - - 5 36", 5},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p1bN2p/1b5P/6n1/r5P1/3K4 b - - 9 38", 4},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p1bN2p/1b5P/6n1/r5P1/4K3 w - - 8 38", -4},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/4K3 b - - 7 37", 4},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/5K2 w - - 6 37", -4},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/2K5 b - - 11 39", 3},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 10 39", -3},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b6/r3n1P1/1K6 b - - 13 40", 2},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b6/r3n1P1/2K5 w - - 12 40", -2},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1bn5/r5P1/1K6 w - - 14 41", -1},  // Byrne-Fischer, New York 1956
    {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1bn5/r5P1/2K5 b - - 15 41", 1},  // Byrne-Fischer, New York 1956
    {"r1bqkb1r/pp1npppp/2p2n2/8/3PN3/8/PPP1QPPP/R1B1KBNR w KQkq - 3 6", 1},  // Caro-Kann smothered mate
    {"rn1q1bnr/pbp3p1/6k1/4Q2p/4P2P/8/PPPP1PP1/RNB1K2R w KQ - 0 10", 7},  // Damiano defence line
    {"rn1q1bnr/pbp3p1/6k1/5Q1p/4P2P/8/PPPP1PP1/RNB1K2R b KQ - 1 10", -6},  // Damiano defence line
    {"rn1q1bnr/pbp3p1/7k/5Q1p/4P2P/8/PPPP1PP1/RNB1K2R w KQ - 2 11", 6},  // Damiano defence line
    {"rn1q1bnr/pbp5/7k/5Qpp/3PP2P/8/PPP2PP1/RNB1K2R w KQ - 0 12", 5},  // Damiano defence line
    {"rn1q1bnr/pbp2Q2/7k/6pp/3PP2P/8/PPP2PP1/RNB1K2R b KQ - 1 12", -4},  // Damiano defence line
    {"rn3bnr/pbp1qQ2/7k/6pp/3PP2P/8/PPP2PP1/RNB1K2R w KQ - 2 13", 2},  // Damiano defence line
    {"rn3bnr/pbp1qQ2/7k/6Pp/3PP3/8/PPP2PP1/RNB1K2R b KQ - 0 13", -1},  // Damiano defence line
    {"rn3bnr/pbp2Q2/7k/6qp/3PP3/8/PPP2PP1/RNB1K2R w KQ - 0 14", 1},  // Damiano defence line
    {"rn3r2/pbppq1pk/1p2pb2/4N3/3PN3/3B4/PPP2PPP/R3K2R w KQ - 0 12", 6},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN1k/4N3/3P4/3B4/PPP2PPP/R3K2R w KQ - 1 13", 5},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 12", -5},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN1k/8/3P2N1/3B4/PPP2PPP/R3K2R b KQ - 2 13", -4},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/6k1/3P2N1/3B4/PPP2PPP/R3K2R w KQ - 3 14", 4},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/6k1/3P2NP/3B4/PPP2PP1/R3K2R b KQ - 0 14", -3},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B4/PPP2PP1/R3K2R w KQ - 1 15", 3},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B2P1/PPP2P2/R3K2R b KQ - 0 15", -2},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P2NP/3B1kP1/PPP2P2/R3K2R w KQ - 1 16", 2},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P2NP/5kP1/PPP1BP2/R3K2R b KQ - 2 16", -2},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P2NP/6P1/PPP1BPk1/R3K2R w KQ - 3 17", 2},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P2NP/6P1/PPP1BP1R/R3K1k1 w Q - 5 18", 1},  // Ed. Lasker-Thomas, London 1912
    {"rn3r2/pbppq1p1/1p2pN2/8/3P2NP/6P1/PPP1BPkR/R3K3 b Q - 4 17", -1},  // Ed. Lasker-Thomas, London 1912
    {"r1b1k1nr/pppp1ppp/2n5/4P3/8/2Q2N2/PqP1PPPP/RN2KB1R b KQkq - 0 8", 1},  // Englund gambit trap
    {"1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3R2K1 w - - 0 21", 4},  // Evergreen game, Berlin 1852
    {"1r2k1r1/pbpQnp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 b - - 0 21", -3},  // Evergreen game, Berlin 1852
    {"1r4r1/pbpknp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 w - - 0 22", 3},  // Evergreen game, Berlin 1852
    {"1r2k1r1/pbp1np1p/1b3P2/5B2/8/B1P2q2/P4PPP/3R2K1 w - - 2 23", 2},  // Evergreen game, Berlin 1852
    {"1r4r1/pbpknp1p/1b3P2/5B2/8/B1P2q2/P4PPP/3R2K1 b - - 1 22", -2},  // Evergreen game, Berlin 1852
    {"1r2k1r1/pbpBnp1p/1b3P2/8/8/B1P2q2/P4PPP/3R2K1 b - - 3 23", -1},  // Evergreen game, Berlin 1852
    {"1r3kr1/pbpBnp1p/1b3P2/8/8/B1P2q2/P4PPP/3R2K1 w - - 4 24", 1},  // Evergreen game, Berlin 1852
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", 1},  // Fool's mate
    {"r1b1k1nr/p2p1ppp/n2B4/1p1NPN1P/6P1/3P1Q2/P1P1K3/q5b1 w kq - 2 21", 3},  // Immortal game, London 1851
    {"r1b1k1nr/p2p1pNp/n2B4/1p1NP2P/6P1/3P1Q2/P1P1K3/q5b1 b kq - 0 21", -2},  // Immortal game, London 1851
    {"r1bk2nr/p2p1pNp/n2B4/1p1NP2P/6P1/3P1Q2/P1P1K3/q5b1 w - - 1 22", 2},  // Immortal game, London 1851
    {"r1bk2nr/p2p1pNp/n2B1Q2/1p1NP2P/6P1/3P4/P1P1K3/q5b1 b - - 2 22", -1},  // Immortal game, London 1851
    {"r1bk3r/p2p1pNp/n2B1n2/1p1NP2P/6P1/3P4/P1P1K3/q5b1 w - - 0 23", 1},  // Immortal game, London 1851
    {"rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 2},  // Legal's mate, Paris 1750
    {"rn1q1bnr/ppp1kB1p/3p2p1/4N3/4P3/2N5/PPPP1PPP/R1BbK2R w KQ - 1 7", 1},  // Legal's mate, Paris 1750
    {"rn1qkbnr/ppp2B1p/3p2p1/4N3/4P3/2N5/PPPP1PPP/R1BbK2R b KQkq - 0 6", -1},  // Legal's mate, Paris 1750
    {"4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 0 16", 2},  // Opera game, Paris 1858
    {"1Q2kb1r/p2n1ppp/4q3/4p1B1/4P3/8/PPP2PPP/2KR4 b k - 1 16", -1},  // Opera game, Paris 1858
    {"1n2kb1r/p4ppp/4q3/4p1B1/4P3/8/PPP2PPP/2KR4 w k - 0 17", 1},  // Opera game, Paris 1858
    {"rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq - 0 9", 3},  // Reti-Tartakower, Vienna 1910
    {"rnbQkb1r/pp3ppp/2p5/4q3/4n3/8/PPPB1PPP/2KR1BNR b kq - 1 9", -2},  // Reti-Tartakower, Vienna 1910
    {"rnbk1b1r/pp3ppp/2p5/4q3/4n3/8/PPPB1PPP/2KR1BNR w - - 0 10", 2},  // Reti-Tartakower, Vienna 1910
    {"rnb2b1r/ppk2ppp/2p5/4q1B1/4n3/8/PPP2PPP/2KR1BNR w - - 2 11", 1},  // Reti-Tartakower, Vienna 1910
    {"rnbk1b1r/pp3ppp/2p5/4q1B1/4n3/8/PPP2PPP/2KR1BNR b - - 1 10", -1},  // Reti-Tartakower, Vienna 1910
    {"2kr2nr/pp1n1ppp/2p1p3/8/1P1P1B2/2N2Q1P/1PPKBPP1/7q w - - 0 13", 2},  // Scandinavian miniature, Ba6 mate
    {"2kr2nr/p2n1ppp/2p1p3/8/1P1P1B2/2N4P/1PPKBPP1/7q w - - 0 14", 1},  // Scandinavian miniature, Ba6 mate
    {"2kr2nr/pp1n1ppp/2Q1p3/8/1P1P1B2/2N4P/1PPKBPP1/7q b - - 0 13", -1},  // Scandinavian miniature, Ba6 mate
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1},  // Scholar's mate
    {"r1b1kb1r/ppqp1ppp/4p3/8/2BNP1n1/2N4P/PP2QPP1/R1B2RK1 b kq - 0 10", 1},  // Siberian trap
};

TEST(MateProbe, TheSuiteUpToMateInSeven) {
  for (const SuiteCase& c : SUITE) {
    const int side = setup(c.fen);
    PvLine line;
    bool exact = false;
    // As the front end probes a mate the search reports again: on twice the
    // nodes while they run out, the probe's table keeping the work.
    int got = 0;
    for (std::int64_t budget = MATENODES; budget <= 4 * MATENODES; budget *= 2) {
      got = matedistance(side, MATEMAXMOVES, budget, line, exact, c.moves > 0 ? 1 : -1);
      if (exact || !mateunfinished) break;
    }
    EXPECT_EQ(got, c.moves) << c.fen << (exact ? " exact" : " bound") << " in " << matenodes << " nodes";
    EXPECT_LE(line.count, c.moves > 0 ? 2 * c.moves - 1 : -2 * c.moves) << c.fen;
    const Played p = playout(side, line);
    EXPECT_EQ(p.legal, line.count) << c.fen;
    EXPECT_TRUE(p.mate) << c.fen;
  }
}

// ---- what the probe leaves alone, its rules, its budget -----------------------------------

constexpr const char* LEGAL = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10";

// Everything the documented search reads, or that a caller may, is as it was:
// after a search has filled the table, the history and the counters.
TEST(MateProbe, LeavesTheBoardTablesAndCountersAsTheyWere) {
  const int side = setup(LEGAL);
  disppv = 0;
  do_resign = 0;
  maxdepth = 4;
  setmovelimit(DEFAULTMAXTIME);
  timeleft = 1;
  player = compplayer = side;
  ASSERT_TRUE(firstlevel(side));
  const Board b = board;
  int pieces[3][16], pawns[3][8];
  std::memcpy(pieces, piecetable, sizeof pieces);
  std::memcpy(pawns, pawnfield, sizeof pawns);
  std::vector<Header> history(flaglist, flaglist + HISTORYROWS);
  std::vector<unsigned> hist(movehist, movehist + 64 * 64);
  std::vector<TransEntry> table(transtable, transtable + TRANSSIZE);
  const std::int64_t n = nodes, hits = transhits, adds = transadds;
  const int deepest = maxply;

  PvLine line;
  bool exact = false;
  EXPECT_EQ(matedistance(side, MATEMAXMOVES, MATENODES, line, exact), 2);

  EXPECT_EQ(std::memcmp(&b, &board, sizeof b), 0);
  EXPECT_EQ(std::memcmp(pieces, piecetable, sizeof pieces), 0);
  EXPECT_EQ(std::memcmp(pawns, pawnfield, sizeof pawns), 0);
  EXPECT_EQ(std::memcmp(history.data(), flaglist, sizeof(Header) * HISTORYROWS), 0);
  EXPECT_EQ(std::memcmp(hist.data(), movehist, sizeof(unsigned) * 64 * 64), 0);
  EXPECT_EQ(std::memcmp(table.data(), transtable, sizeof(TransEntry) * TRANSSIZE), 0);
  EXPECT_EQ(nodes, n);
  EXPECT_EQ(transhits, hits);
  EXPECT_EQ(transadds, adds);
  EXPECT_EQ(maxply, deepest);
  EXPECT_GT(matenodes, 0);
}

// Stalemate is no mate, at the root or inside; the fifty-move rule lets a
// mate on its hundredth half-move stand and ends the game before one after it.
TEST(MateProbe, StalemateAndTheFiftyMoveRule) {
  const struct {
    const char* fen;
    int moves;
  } cases[] = {
      {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 0},     // stalemated: nothing to tell
      {"k7/8/K7/8/8/8/8/1R6 w - - 0 1", 3},      // Rb7 stalemates; Rc1 Kb8 Kb6 Ka8 Rc8
      {"k7/8/1K6/8/8/8/8/7R b - - 98 80", -1},   // Rh8 mate is the hundredth half-move
      {"k7/8/1K6/8/8/8/8/7R b - - 99 80", 0},    // Kb8 is the hundredth: a draw first
  };
  for (const auto& c : cases) {
    const int side = setup(c.fen);
    PvLine line;
    bool exact = false;
    EXPECT_EQ(matedistance(side, MATEMAXMOVES, MATENODES, line, exact), c.moves) << c.fen;
    EXPECT_EQ(exact, c.moves != 0) << c.fen;
  }
}

// The game's history counts: no mate through a position the game already
// holds twice, for either side. The same placement set up without that
// history has its mate (here, through the repeating move).
TEST(MateProbe, NoMateThroughARepetitionOfTheGame) {
  const struct {
    const char* fen;
    const char* moves;
    const char* reached;  // the position the moves reach, without their history
    int expect;           // the side looked at: 1 mating, -1 mated
    int without;          // its distance without the history
    const char* through;  // the move that repeats a position a third time
  } cases[] = {
      {"8/8/8/8/8/8/2R5/3K1k2 b - - 1 40", "f1g1 c2c8 g1f1 c8c2 f1g1 c2c8 g1f1",
       "2R5/8/8/8/8/8/8/3K1k2 w - - 8 44", 1, 5, "c8c2"},
      {"1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 10 30",
       "d1c1 b3d5 c1d1 d5b3 d1c1 b3d5 c1d1 d5b3",
       "1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 18 34", -1, -3, "d1c1"},
  };
  const auto first = [](const PvLine& line) {
    char text[6];
    movetext(line.moves[line.count], text);
    return std::string(text);
  };
  for (const auto& c : cases) {
    // Without the history first, so that the probe's table holds that answer.
    int side = setup(c.reached);
    PvLine line;
    bool exact = false;
    EXPECT_EQ(matedistance(side, MATEMAXMOVES, MATENODES, line, exact, c.expect), c.without);
    EXPECT_EQ(first(line), c.through) << c.reached;
    side = setup(c.fen);
    ASSERT_TRUE(playline(c.moves, &side)) << c.moves;
    const int got = matedistance(side, MATEMAXMOVES, MATENODES, line, exact, c.expect);
    if (c.expect < 0) {
      EXPECT_EQ(got, 0) << c.fen;
    }
    if (got != 0) {
      EXPECT_TRUE(playout(side, line).mate) << c.fen;
      EXPECT_NE(first(line), c.through) << c.fen;
    }
  }
}

// Positions whose probe runs out of nodes on small budgets, with their true
// distances: the first two from the published game (as in the tests above),
// the last two Debian's stockfish 15.1 at depth 30.
struct HardCase {
  const char* fen;
  int moves;
};
constexpr HardCase HARD[] = {
    {"rn3r2/pbppq1pk/1p2pb2/4N3/3PN3/3B4/PPP2PPP/R3K2R w KQ - 0 12", 6},
    {"rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 12", -5},
    {"rn1q1bnr/pbp3p1/6k1/5Q1p/4P2P/8/PPPP1PP1/RNB1K2R b KQ - 1 10", -6},
    {"2b1k3/4b3/3p1n2/1q3P2/3P4/4K3/8/8 w - - 0 35", -5},
};

// A result on the safe side, or nothing: never a mate shorter than the true
// one, never a defence shorter than the true one; and whatever it claims,
// its line ends in that mate.
void expectsafe(const HardCase& c, int side, int got, bool exact, const PvLine& line,
                std::int64_t at) {
  if (exact) {
    EXPECT_EQ(got, c.moves) << c.fen << " " << at;
  } else {
    EXPECT_TRUE(got == 0 || (c.moves > 0 ? got >= c.moves : got <= c.moves))
        << c.fen << " " << at << ": " << got;
  }
  if (got != 0) {
    EXPECT_LE(line.count, got > 0 ? 2 * got - 1 : -2 * got) << c.fen << " " << at;
    EXPECT_TRUE(playout(side, line).mate) << c.fen << " " << at;
  } else {
    EXPECT_EQ(line.count, 0) << c.fen << " " << at;
  }
}

TEST(MateProbe, ABudgetTooSmallGivesOnlySafeBounds) {
  for (const HardCase& c : HARD) {
    for (const std::int64_t limit : {10, 300, 3000, 30000, 300000}) {
      const int side = setup(c.fen);
      PvLine line;
      bool exact = false;
      const int got = matedistance(side, MATEMAXMOVES, limit, line, exact, c.moves > 0 ? 1 : -1);
      EXPECT_LE(matenodes, limit + limit / 2 + 2) << c.fen;
      expectsafe(c, side, got, exact, line, limit);
    }
  }
}

// A stop that comes while the probe runs ends the proof, never the line of
// what was proved: a claim comes with the whole of its line, or there is none.
std::int64_t stopat;
bool stopafter() { return matenodes >= stopat; }

TEST(MateProbe, AStopNeverCutsTheLineOfAClaim) {
  for (const HardCase& c : {HARD[0], HARD[1]}) {
    int claims = 0;
    for (std::int64_t at = STOPINTERVAL; at < MATENODES; at *= 2) {
      const int side = setup(c.fen);
      PvLine line;
      bool exact = false;
      stopat = at;
      stoptest = stopafter;
      // As the front end probes a mate the search reports again: on twice the
    // nodes while they run out, the probe's table keeping the work.
    int got = 0;
    for (std::int64_t budget = MATENODES; budget <= 4 * MATENODES; budget *= 2) {
      got = matedistance(side, MATEMAXMOVES, budget, line, exact, c.moves > 0 ? 1 : -1);
      if (exact || matenodes < budget) break;
    }
      stoptest = nullptr;
      expectsafe(c, side, got, exact, line, at);
      claims += got != 0;
    }
    EXPECT_GT(claims, 0) << c.fen;  // proved before the last stops
  }
}

// ---- the UCI front end ----------------------------------------------------------------------

struct Answer {
  std::string info;  // the last info line with a score
  std::string best;
  long long nodes = -1;
};

Answer throughuci(const char* fen, const char* go) {
  const std::string out = ucisession({std::string("position fen ") + fen, go});
  Answer a;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    const std::vector<std::string> w = words(l);
    if (w.size() > 2 && w[0] == "info" && l.find(" score ") != std::string::npos) {
      a.info = l;
      for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == "nodes") a.nodes = std::atoll(w[i + 1].c_str());
    }
    if (w.size() > 1 && w[0] == "bestmove") a.best = w[1];
  }
  return a;
}

// The score and the line of an info line: "mate 2" and the moves after pv.
std::string scoreof(const std::string& info) {
  const std::vector<std::string> w = words(info);
  for (std::size_t i = 0; i + 2 < w.size(); ++i)
    if (w[i] == "score") return w[i + 1] + " " + w[i + 2];
  return "";
}
std::string pvof(const std::string& info) {
  const std::size_t at = info.find(" pv ");
  return at == std::string::npos ? "" : info.substr(at + 4);
}

// The line played on the position ends in mate.
bool endsinmate(const char* fen, const std::string& pv) {
  int side = setup(fen);
  if (!playline(pv.c_str(), &side)) return false;
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  return list.last < 0 && incheck(side, piecetable[side][0]) != 0;
}

TEST(UciMate, LegalsMateIsMateInTwoWithALineThatMates) {
  const Answer a = throughuci(LEGAL, "go depth 6");
  EXPECT_EQ(scoreof(a.info), "mate 2") << a.info;
  EXPECT_TRUE(endsinmate(LEGAL, pvof(a.info))) << a.info;
  EXPECT_EQ(words(pvof(a.info)).size(), 3u) << a.info;
  EXPECT_EQ(words(pvof(a.info)).at(0), a.best) << a.info;
}

// The probe runs beside the search: the search's nodes and move are the same
// as without it.
TEST(UciMate, TheSearchIsTheSameWithTheProbe) {
  const char* fens[] = {LEGAL, "1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/4K3 b - - 7 37",
                        "k7/8/1K6/8/8/8/8/7R b - - 0 1"};
  for (const char* fen : fens) {
    clocksource = frozen;
    int side = setup(fen);
    disppv = 0;
    do_resign = 0;
    maxdepth = 5;
    setmovelimit(DEFAULTMAXTIME);
    player = compplayer = side;
    nodes = transhits = transadds = 0;
    if (gamestate <= 2) updatesquaretable();
    timeleft = 1;
    ASSERT_TRUE(firstlevel(side));
    const long long want = static_cast<long long>(nodes);
    const Move best = bmove;
    clocksource = std::time;
    const Answer a = throughuci(fen, "go depth 5");
    EXPECT_EQ(a.nodes, want) << fen;
    const std::string text{static_cast<char>('a' + file(best.from)),
                           static_cast<char>('1' + rank(best.from)),
                           static_cast<char>('a' + file(best.to)), static_cast<char>('1' + rank(best.to))};
    EXPECT_EQ(a.best.substr(0, 4), text) << fen;
    EXPECT_EQ(scoreof(a.info).substr(0, 4), "mate") << a.info;
  }
}

// Both sides' distances through the front end, from the same positions the
// probe is checked on.
TEST(UciMate, MatingAndMatedDistances) {
  const struct {
    const char* fen;
    const char* score;
  } cases[] = {
      {"1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/4K3 b - - 7 37", "mate 4"},
      {"1Q6/5pk1/2p3p1/1pbbN2p/7P/6n1/r5P1/5K2 w - - 6 37", "mate -4"},
      {"rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B4/PPP2PP1/R3K2R w KQ - 1 15", "mate 3"},
      {"rn3r2/pbppq1p1/1p2pN2/8/3P1kNP/3B2P1/PPP2P2/R3K2R b KQ - 0 15", "mate -2"},
  };
  for (const auto& c : cases) {
    const Answer a = throughuci(c.fen, "go depth 6");
    EXPECT_EQ(scoreof(a.info), c.score) << c.fen << "\n" << a.info;
    EXPECT_TRUE(endsinmate(c.fen, pvof(a.info))) << c.fen << "\n" << a.info;
  }
}

// The mated side is shown a distance only as far as a proof covers every
// defence: never shorter than the true one, with a line that ends in the
// mate. The true distances are Debian's stockfish 15.1 (go depth 30); the
// lines of the first and third were too short before, under MultiPV 3.
TEST(UciMate, TheMatedSideIsNeverShownAShorterDefence) {
  const struct {
    const char* fen;
    int truth;
    int multipv;
    bool proved;  // within the nodes the probe gets in a search of depth 6
  } cases[] = {
      {"rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 1", 5, 3, true},
      {"rn1q1bnr/pbp3p1/6k1/5Q1p/4P2P/8/PPPP1PP1/RNB1K2R b KQ - 1 10", 6, 1, false},
      {"2b1k3/4b3/3p1n2/1q3P2/3P4/4K3/8/8 w - - 0 35", 5, 3, false},
  };
  for (const auto& c : cases) {
    const std::string out = ucisession(
        {"setoption name MultiPV value " + std::to_string(c.multipv), std::string("position fen ") + c.fen,
         "go depth 6", "setoption name MultiPV value 1"});
    std::istringstream in(out);
    int mates = 0;
    for (std::string l; std::getline(in, l);) {
      const std::vector<std::string> sc = words(scoreof(l));
      if (sc.size() != 2 || sc[0] != "mate" || (c.multipv > 1 && field(l, "multipv") != "1")) continue;
      ++mates;
      const int n = std::atoi(sc[1].c_str());
      EXPECT_LE(n, -c.truth) << c.fen << "\n" << l;
      EXPECT_TRUE(endsinmate(c.fen, pvof(l))) << l;
      EXPECT_LE(words(pvof(l)).size(), static_cast<std::size_t>(-2 * n)) << l;
    }
    EXPECT_EQ(mates > 0, c.proved) << out;
  }
}

// Under MultiPV each line's mate is that of its own first move, with a line
// that ends in it.
TEST(UciMate, EveryMultiPvLineHasItsOwnDistance) {
  const std::string out =
      ucisession({"setoption name MultiPV value 4", std::string("position fen ") + LEGAL,
                  "go depth 4", "setoption name MultiPV value 1"});
  std::istringstream in(out);
  std::string last[5];
  for (std::string l; std::getline(in, l);) {
    const std::vector<std::string> w = words(l);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "multipv" && w[i + 1].size() == 1 && w[i + 1][0] >= '1' && w[i + 1][0] <= '4')
        last[w[i + 1][0] - '0'] = l;
  }
  EXPECT_EQ(scoreof(last[1]), "mate 2") << out;
  int mates = 0;
  for (int k = 1; k <= 4; ++k) {
    const std::vector<std::string> sc = words(scoreof(last[k]));
    if (sc.size() != 2 || sc[0] != "mate") continue;
    ++mates;
    const int n = std::atoi(sc[1].c_str());
    EXPECT_TRUE(endsinmate(LEGAL, pvof(last[k]))) << last[k];
    EXPECT_EQ(words(pvof(last[k])).size(), static_cast<std::size_t>(n > 0 ? 2 * n - 1 : -2 * n))
        << last[k];
  }
  EXPECT_GE(mates, 1) << out;
}

// The move played is the move shown: bestmove is the first move of the last
// line shown, a mate the probe proved and showed is the move played, and a
// line shown with a mate ends in it at the distance it says. The positions
// where each went wrong: a mate in one shown beside a stalemating move played
// (the search scores 218 moves past a mate); a mate in two shown beside the
// search's longer one; the fifty-move count and repetitions at the root.
TEST(UciMate, TheMovePlayedIsTheLineShown) {
  const struct {
    const char* position;
    const char* go;
    const char* played;
    const char* kind;  // the last line's score: "mate N" or "cp N" as shown, or its kind
  } cases[] = {
      {"fen R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", "go depth 1", "d2b2", "mate 1"},
      {"fen R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", "go nodes 100", "d2b2", "mate 1"},
      {"fen rn3r2/pbppq1p1/1p2pN2/8/3P2NP/3B1kP1/PPP2P2/R3K2R w KQ - 1 30", "go nodes 10000", "e1f1",
       "mate 2"},
      {"fen rn3r2/pbppq1p1/1p2pN2/8/3P2NP/3B1kP1/PPP2P2/R3K2R w KQ - 96 60", "go depth 3", "", "mate 2"},
      {"fen 4kb1r/p2n1ppp/4q3/4pPB1/4P3/1Q6/PPP3PP/2KR4 w k - 99 60", "go depth 4", "f5e6", "cp"},
      {"fen r1bk2nr/p2p1pNp/n2B1Q2/1p1NP2P/6P1/3P4/P1P1K3/q5b1 b - - 99 60", "go depth 5", "g8e7",
       "cp 0"},
      {"fen 8/8/8/8/8/8/2R5/3K1k2 b - - 1 40 moves f1g1 c2c8 g1f1 c8c2 f1g1 c2c8 g1f1", "go depth 5",
       "", "cp"},
      {"fen 1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 10 30 moves d1c1 b3d5 c1d1 d5b3 d1c1 b3d5 "
       "c1d1 d5b3",
       "go depth 4", "d1c1", "cp 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.position) + " | " + c.go);
    const std::string out = ucisession({std::string("position ") + c.position, c.go});
    std::string last, best;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("info ", 0) == 0 && l.find(" score ") != std::string::npos) last = l;
      if (l.rfind("bestmove ", 0) == 0) best = words(l).at(1);
    }
    ASSERT_FALSE(last.empty()) << out;
    const std::vector<std::string> pv = words(pvof(last));
    ASSERT_FALSE(pv.empty()) << last;
    EXPECT_EQ(best, pv.at(0)) << out;
    if (*c.played != '\0') {
      EXPECT_EQ(best, c.played) << out;
    }
    const std::string score = scoreof(last);
    EXPECT_EQ(score.substr(0, std::strlen(c.kind)), c.kind) << last;
    if (score.rfind("mate ", 0) == 0) {
      // Its line ends in the mate, at the distance said; a repetition or the
      // fifty-move count would have ended the game first (the game's own
      // record judges it, as it judges the moves played).
      const int n = std::atoi(score.c_str() + 5);
      EXPECT_EQ(pv.size(), static_cast<std::size_t>(n > 0 ? 2 * n - 1 : -2 * n)) << last;
      const std::string position = c.position;
      const std::size_t at = position.find(" moves ");
      const std::string fen = position.substr(4, at == std::string::npos ? std::string::npos : at - 4);
      int side = setup(fen.c_str());
      ASSERT_TRUE(playline(at == std::string::npos ? "" : position.c_str() + at + 7, &side));
      for (const std::string& m : pv) {
        ASSERT_TRUE(playline(m.c_str(), &side)) << m;
        EXPECT_LT(repetitions(side), 3) << m;
      }
      MoveList replies;
      replies.last = -1;
      genmoves(side, replies);
      EXPECT_TRUE(replies.last < 0 && incheck(side, piecetable[side][0])) << last;
    }
  }
}

// go mate N: a mate in at most N moves where there is one, its true distance,
// and the first move of its line to play; none shorter than exists.
TEST(UciMate, GoMateFindsAMateWithinTheMovesGiven) {
  Answer a = throughuci(LEGAL, "go mate 3");
  EXPECT_EQ(scoreof(a.info), "mate 2") << a.info;
  EXPECT_TRUE(endsinmate(LEGAL, pvof(a.info))) << a.info;
  EXPECT_EQ(words(pvof(a.info)).at(0), a.best) << a.info;
  // No mate in one: no claim of one; the search still gives a move.
  a = throughuci(LEGAL, "go mate 1");
  EXPECT_NE(scoreof(a.info), "mate 1") << a.info;
  EXPECT_FALSE(a.best.empty());
  // A mate longer than one probe's nodes can prove: the probe goes on.
  const char* seven = "rn1q1bnr/pbp3p1/6k1/4Q2p/4P2P/8/PPPP1PP1/RNB1K2R w KQ - 0 10";
  a = throughuci(seven, "go mate 7");
  EXPECT_EQ(scoreof(a.info), "mate 7") << a.info;
  EXPECT_TRUE(endsinmate(seven, pvof(a.info))) << a.info;
  // The mated side gets the search's longest defence.
  a = throughuci("k7/8/1K6/8/8/8/8/7R b - - 0 1", "go mate 2");
  EXPECT_EQ(scoreof(a.info), "mate -1") << a.info;
  EXPECT_EQ(a.best, "a8b8");
}

}  // namespace

namespace {

// A search that the time ends does not end on a mate it has not proved: it
// probes on until the distance is proved (or the time is up), shows it with
// its line, plays that line's move and stops, well before a long movetime.
// The first one's mate in 5 needs more nodes than one probe on the fixed
// budget has (its search ended on cp 8000 before).
TEST(UciMate, ALongSearchShowsTheDistanceItProves) {
  const struct {
    const char* fen;
    const char* score;
  } cases[] = {
      {"rn1q1bnr/pbp5/7k/5Qpp/3PP2P/8/PPP2PP1/RNB1K2R w KQ - 0 12", "mate 5"},
      {"rn1q1bnr/pbp2Q2/7k/6pp/3PP2P/8/PPP2PP1/RNB1K2R b KQ - 1 12", "mate -4"},
  };
  for (const auto& c : cases) {
    const Answer a = throughuci(c.fen, "go movetime 600000");
    EXPECT_EQ(scoreof(a.info), c.score) << a.info;
    EXPECT_TRUE(endsinmate(c.fen, pvof(a.info))) << a.info;
    EXPECT_EQ(words(pvof(a.info)).at(0), a.best) << a.info;
  }
}

// A timed search probes before its first iteration: a mate the search does
// not see at its first depths (it scores the position about -3 pawns there)
// shows before any iteration, with its line, stands in every line after it
// and is played. A search to a depth shows the search's own scores.
TEST(UciMate, ATimedSearchShowsAMateBeforeItsFirstIteration) {
  const char* fen = "rn3r2/pbppq1p1/1p2pN1k/4N3/3P4/3B4/PPP2PPP/R3K2R w KQ - 1 13";
  const auto scorelines = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("info ", 0) == 0 && l.find(" score ") != std::string::npos) lines.push_back(l);
    return lines;
  };
  const std::string timed = ucisession({std::string("position fen ") + fen, "go movetime 600000"});
  const std::vector<std::string> lines = scorelines(timed);
  ASSERT_FALSE(lines.empty()) << timed;
  EXPECT_NE(lines.front().rfind("info depth 1 ", 0), 0u) << timed;
  for (const std::string& l : lines) {
    EXPECT_EQ(scoreof(l).substr(0, 5), "mate ") << l;
    EXPECT_TRUE(endsinmate(fen, pvof(l))) << l;
  }
  EXPECT_EQ(scoreof(lines.back()), "mate 5") << timed;
  EXPECT_NE(timed.find("bestmove " + words(pvof(lines.back())).at(0)), std::string::npos) << timed;

  const std::vector<std::string> fixed =
      scorelines(ucisession({std::string("position fen ") + fen, "go depth 3"}));
  ASSERT_FALSE(fixed.empty());
  EXPECT_EQ(fixed.front().rfind("info depth 1 ", 0), 0u) << fixed.front();
  for (const std::string& l : fixed) EXPECT_EQ(scoreof(l).substr(0, 3), "cp ") << l;
}

}  // namespace
