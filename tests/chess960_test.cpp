// Chess960: leaf counts of published positions, the rights kept by rook
// start square, the three ways of writing them in a FEN, and castling as each
// protocol writes and reads it. (Make and unmake: board_test.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "ucisession.h"

namespace {

// White castles king-side only, the king staying on g1: its one legal move
// (a bishop covers f1, a rook the second rank). Without Chess960 the right
// is not read, and it is stalemate.
constexpr const char* ONLYCASTLING = "2k5/8/b7/8/8/7p/r6P/6KR w H - 0 1";

// A position read with fixed keys, in Chess960 unless told otherwise; the
// mode goes back to standard chess when the test ends.
struct Mode {
  explicit Mode(bool on) { setchess960(on); }
  ~Mode() { setchess960(false); }
};
int setup(const char* fen) {
  std::srand(4711);
  drawkeys();
  initattacktab();
  initsquaretable();
  int side = WHITE;
  EXPECT_TRUE(loadfen(fen, &side)) << fen;
  return side;
}

std::string rights() {
  const Header& h = board.h;
  std::string r;
  if (h.castlek[WHITE]) r += 'K';
  if (h.castleq[WHITE]) r += 'Q';
  if (h.castlek[BLACK]) r += 'k';
  if (h.castleq[BLACK]) r += 'q';
  return r.empty() ? "-" : r;
}

struct PerftCase {
  const char* fen;
  std::uint64_t leaves[5];  // depths 1 to 5, 0 where not counted here
};

// Published Chess960 counts (stockfish with UCI_Chess960 gives the same).
TEST(Chess960, PublishedPerftCounts) {
  const Mode mode(true);
  const PerftCase cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       {21, 528, 12189, 326672, 0}},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
       {21, 807, 18002, 667366, 0}},
      {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
       {20, 479, 10471, 273318, 6417013}},
      {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
       {22, 593, 13440, 382958, 0}},
      {"1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9",
       {28, 1120, 31058, 1171749, 0}},
      {"qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9",
       {29, 899, 26578, 824055, 0}},
      {"q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9",
       {30, 860, 24566, 732757, 0}},
      {"qbn1brkr/ppp1p1p1/2n4p/3p1p2/P7/6PP/QPPPPP2/1BNNBRKR w HFhf - 0 9",
       {25, 635, 17054, 465806, 0}},
      {"qnnbbrkr/1p2ppp1/2pp3p/p7/1P5P/2NP4/P1P1PPP1/Q1NBBRKR w HFhf - 0 9",
       {24, 572, 15243, 384260, 0}},
      {"qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9",
       {28, 811, 23175, 679699, 0}},
      // Standard positions keep their standard counts under the Chess960 rule.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 0}},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       {48, 2039, 97862, 0, 0}},
      {"r3k2r/8/8/8/8/7R/8/R3K2R w KQkq - 0 1", {0, 0, 21940, 486416, 0}},
  };
  for (const PerftCase& c : cases) {
    const int side = setup(c.fen);
    for (int d = 1; d <= 5; ++d) {
      if (c.leaves[d - 1] == 0) continue;
      EXPECT_EQ(perft(side, d), c.leaves[d - 1]) << c.fen << " depth " << d;
    }
  }
}

// The right belongs to the rook on its start square: it goes when that rook
// moves or is taken there (by anything), or when the king moves.
TEST(Chess960, RightsByRookStartSquare) {
  const Mode mode(true);
  const struct {
    const char* fen;
    const char* moves;
    const char* left;
  } cases[] = {
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "a1a2", "Kkq"},
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "g1g2", "Qkq"},
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "c1d1", "kq"},
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "a1a8", "Kk"},
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "b3g8", "KQq"},
      {"1rk4r/8/8/8/8/8/8/1RK4R w KQkq - 0 1", "c1h1", "kq"},  // castles
      {"1rk4r/8/8/8/8/8/8/1RK4R w KQkq - 0 1", "c1b1 c8b8", "-"},  // the kings stay
      {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1", "a1a2 c8d8 a2a1", "K"},
      // A second rook on the king's side comes and goes; the outermost keeps it.
      {"r1k3r1/8/8/8/8/8/8/R1K2RR1 w KQkq - 0 1", "f1f2 a8b8 f2f1", "KQk"},
  };
  for (const auto& c : cases) {
    int side = setup(c.fen);
    EXPECT_TRUE(playline(c.moves, &side)) << c.fen << " " << c.moves;
    EXPECT_EQ(rights(), c.left) << c.fen << " " << c.moves;
  }
}

// KQkq names the outermost rooks, a file letter any rook; Shredder-FEN and
// X-FEN write the same rights. Standard chess reads only the corners.
TEST(Chess960, CastlingFieldInAllThreeForms) {
  const char* placement = "1r1k1r1r/pppppppp/8/8/8/8/PPPPPPPP/1R1K1R1R w ";
  const struct {
    const char* field;
    bool c960;
    const char* want;  // the rights and the rooks' squares
  } cases[] = {
      {"FBfb", true, "KQkq f1 b1 f8 b8"},  // Shredder-FEN
      {"FQfq", true, "KQkq f1 b1 f8 b8"},  // X-FEN: the inner king-side rook by file
      {"KQkq", true, "KQkq h1 b1 h8 b8"},  // the outermost rooks
      {"Hb", true, "Kq h1 - - b8"},
      {"KQkq", false, "-"},                // no king on e1 or e8
  };
  const auto square = [](int s) {
    return s < 0 ? std::string("-") : std::string{static_cast<char>('a' + file(s)), static_cast<char>('1' + rank(s))};
  };
  for (const auto& c : cases) {
    const Mode mode(c.c960);
    setup((std::string(placement) + c.field + " - 0 1").c_str());
    std::string got = rights();
    if (board.h.castlek[WHITE] || board.h.castleq[WHITE] || board.h.castlek[BLACK] ||
        board.h.castleq[BLACK])
      for (int col : {WHITE, BLACK})
        for (int w : {0, 1}) {
          got += ' ';
          got += square(castlerook[col][w]);
        }
    EXPECT_EQ(got, c.want) << c.field << (c.c960 ? " in Chess960" : "");
  }
  // The initial position: every form gives the standard rights, in both modes.
  for (bool on : {false, true})
    for (const char* field : {"KQkq", "HAha", "KAhq"}) {
      const Mode mode(on);
      setup((std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ") + field + " - 0 1").c_str());
      EXPECT_EQ(rights(), "KQkq") << field;
      EXPECT_EQ(castlerook[WHITE][0], 7);
      EXPECT_EQ(castlerook[BLACK][1], 112);
    }
}

// UCI: king takes rook in Chess960, the king's two squares in standard chess.
TEST(Chess960, UciCastlingText) {
  const std::string on = "setoption name UCI_Chess960 value true";
  const std::string off = "setoption name UCI_Chess960 value false";
  const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
  const struct {
    std::vector<std::string> commands;
    const char* present;
    const char* absent;
  } cases[] = {
      {{on, std::string("position fen ") + ONLYCASTLING, "go depth 2"}, "bestmove g1h1", "error"},
      {{off, std::string("position fen ") + ONLYCASTLING, "go depth 2"}, "bestmove 0000", "g1h1"},
      {{off, italian + "e1g1", "go depth 1"}, "bestmove", "error"},
      {{on, italian + "e1h1", "go depth 1"}, "bestmove", "error"},
      {{on, italian + "e1g1"}, "illegal move: e1g1", "bestmove"},
      {{off, italian + "e1h1"}, "illegal move: e1h1", "bestmove"},
  };
  for (const auto& c : cases) {
    const std::string out = ucisession(c.commands);
    EXPECT_NE(out.find(c.present), std::string::npos) << c.commands[1] << "\n" << out;
    EXPECT_EQ(out.find(c.absent), std::string::npos) << c.commands[1] << "\n" << out;
  }
  ucicommand(off.c_str());
}

// The program in xboard mode, given the lines; its whole output.
std::string xboard(const std::string& lines) {
  char name[] = "/tmp/chess960_test.XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  std::fputs(("xboard\nprotover 2\n" + lines).c_str(), f);
  std::fclose(f);
  FILE* p = popen((std::string(QCHESS_BINARY) + " < " + name).c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  std::remove(name);
  return out;
}

// The list of legal moves the program shows after the lines.
std::string listafter(const std::string& lines) {
  const std::string out = xboard(lines + "list\nquit\n");
  const std::size_t end = out.rfind(" \n");
  const std::size_t start = out.rfind('\n', end - 1);
  return end == std::string::npos ? "" : out.substr(start + 1, end - start - 1);
}

// xboard: O-O and O-O-O both ways in fischerandom, king takes rook and the
// king's move to its castled square read too; O-O and e1g1 in normal chess.
TEST(Chess960, XboardCastlingText) {
  EXPECT_NE(xboard(std::string("variant fischerandom\nsetboard ") + ONLYCASTLING + "\nsd 2\ngo\n")
                .find("\nmove O-O\n"),
            std::string::npos);
  const std::string frc = "variant fischerandom\nsetboard 6k1/8/8/8/8/8/8/RK2R3 w KQ - 0 1\nforce\n";
  const std::string queenside = "g8h8 g8f7 g8g7 g8h7 g8f8";
  const std::string kingside = "g8h8 g8g7 g8h7";
  EXPECT_EQ(listafter(frc + "O-O-O\n"), queenside);
  EXPECT_EQ(listafter(frc + "b1a1\n"), queenside);
  EXPECT_EQ(listafter(frc + "O-O\n"), kingside);
  EXPECT_EQ(listafter(frc + "0-0\n"), kingside);
  EXPECT_EQ(listafter(frc + "b1e1\n"), kingside);
  EXPECT_EQ(listafter(frc + "b1g1\n"), kingside);
  // new goes back to normal chess, which reads no right for this king.
  EXPECT_EQ(listafter(frc + "new\nsetboard 6k1/8/8/8/8/8/8/RK2R3 w KQ - 0 1\nforce\nO-O\n")
                .find("g8"),
            std::string::npos);
  const std::string italian = "new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\n";
  const std::string castled = listafter(italian + "e1g1\n");
  EXPECT_NE(castled.find("f6e4"), std::string::npos) << castled;
  EXPECT_EQ(listafter(italian + "O-O\n"), castled);
  EXPECT_EQ(listafter(italian + "e1h1\n").find("f6e4"), std::string::npos);
}

}  // namespace
