// Board core: leaf counts, generation order and sort, castling and en
// passant, the incremental keys and scores of every kind of move, make/unmake
// round trips, and the constant tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/reply.h"

namespace {

// setup reseeds the program's generator with this value, so the hash keys are the same in each run
// and a failure repeats. The key-order test draws the same sequence again to compare, and the
// sorting test seeds its own generator with it.
constexpr unsigned SEED = 4711;

constexpr const char* INITIAL = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* TACTICAL =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* ENDING = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr const char* PROMOTING = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
constexpr const char* FORKED = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
constexpr const char* MIDDLEGAME =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Squares are numbered with 16 per rank, so only half of the 128 numbers lie on the board: "e4"
// gives 4 + 16 * 3 = 52. The name must be a file letter a-h and a rank digit 1-8, as nothing here
// is checked.
int sq(const char* name) { return (name[0] - 'a') + 16 * (name[1] - '1'); }

std::string squarename(int s) {
  return {static_cast<char>('a' + file(s)), static_cast<char>('1' + rank(s))};
}

// A positive special is the piece type promoted to and indexes the string directly: KNIGHT is 2
// and gives n, QUEEN is 5 and gives q. The two leading blanks only fill positions 0 and 1. En
// passant carries -1 and gets no suffix, so its text looks like a plain pawn move.
std::string movetext(const Move& m) {
  std::string t = squarename(m.from) + squarename(m.to);
  if (m.special > 0) t += "  nbrq"[m.special];
  return t;
}

// last is the index of the final entry, not a count. An empty list has last at -1, the loop does
// not run and the text is "".
std::string listtext(const MoveList& list) {
  std::string t;
  for (int i = 0; i <= list.last; ++i) {
    if (i > 0) t += ' ';
    t += movetext(list.moves[i]);
  }
  return t;
}

// A new game with fixed keys and the base square values in force, so that
// moves change posscore; "" keeps the initial position. Returns the side to move.
int setup(const char* fen = "") {
  // The order matters. Seeding comes first so that the keys are always the same, and the keys are
  // drawn before the board is built because both keys in the header are sums over the tables that
  // drawkeys fills.
  seedrandom(SEED);
  drawkeys();
  initboard();
  initsquaretable();
  initattacktab();
  std::memcpy(sv, oldsv, sizeof sv);
  int side = WHITE;
  if (*fen != '\0') {
    // A non-fatal check, because ASSERT_TRUE needs a void function. After a refused string the
    // initial position stays on the board and side stays WHITE, so the calling test runs on and
    // may report more failures.
    EXPECT_TRUE(loadfen(fen, &side)) << fen;
  } else {
    // flaglist is indexed by ply, which is 0 here. playmove writes the row of each later ply, so
    // this first one has to be set by hand, as newgame does in the UCI loop.
    flaglist[0] = board.h;
  }
  return side;
}

// genmoves appends after list.last, which a fresh MoveList does not set, so the -1 has to come
// first. With no legal move the list comes back with last still at -1.
MoveList legalmoves(int side) {
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  return list;
}

// The text must match in full, promotion letter included: "e7e8" finds nothing where "e7e8q" is
// legal. The result is a copy, so it outlives the local list.
std::optional<Move> findmove(int side, const std::string& text) {
  const MoveList list = legalmoves(side);
  for (int i = 0; i <= list.last; ++i)
    if (movetext(list.moves[i]) == text) return list.moves[i];
  return std::nullopt;
}

// The % operator keeps the sign of its left operand, so a negative sum needs the second step: -1 %
// KEYRANGE is -1, adding KEYRANGE gives KEYRANGE - 1, and the last % brings sums that were not
// negative back into range.
int normalised(long long key) {
  return static_cast<int>(((key % KEYRANGE) + KEYRANGE) % KEYRANGE);
}

// Key change of a piece of row `row` going from one square to another empty
// one, the terms playmove applies for the mover.
long long stepterms(int k, int row, int from, int to) {
  // Row 0 holds keys for empty squares, which count in the sum as pieces do. A move therefore
  // changes four terms: the piece and an empty square change places on both from and to. The
  // result may be negative and is not reduced, so callers pass it through normalised.
  const auto& t = transtindex[k];
  return t[row][to] - t[row][from] + t[0][from] - t[0][to];
}

// First broken invariant between board, piecetable and pawnfield, or "".
std::string inconsistency() {
  int pawns[3][8] = {};
  for (int s = 0; s < 128; ++s) {
    const Square& q = board.sq[s];
    if (q.colour == 0) {
      // The loop runs over all 128 numbers, so the off-board half has to hold empty records too.
      // An empty square has type 0 and index -1, not just colour 0.
      if (q.type != 0 || q.index != -1) return "non-empty record without colour on " + std::to_string(s);
      continue;
    }
    if (!onboard(s)) return "piece off the board at " + std::to_string(s);
    if (q.type < PAWN || q.type > KING || q.index < 0 || q.index > 15)
      return "bad record on " + squarename(s);
    // This checks from board to table, and the loop over piecetable below checks the other way.
    // Both are needed: an entry left behind for a captured piece would pass here, since no square
    // points to it any more.
    if (piecetable[q.colour][q.index] != s) return "piecetable misses " + squarename(s);
    if ((q.type == KING) != (q.index == 0)) return "king not at index 0 on " + squarename(s);
    if (q.type == PAWN) ++pawns[q.colour][file(s)];
  }
  for (int c : {WHITE, BLACK}) {
    for (int i = 0; i < 16; ++i) {
      const int s = piecetable[c][i];
      // -1 marks a piece that is captured or was never there. Its slot stays empty, and the other
      // pieces keep their indexes.
      if (s == -1) continue;
      if (s < 0 || s > 127 || board.sq[s].colour != c || board.sq[s].index != i)
        return "piecetable entry " + std::to_string(i) + " of colour " + std::to_string(c);
    }
    for (int f = 0; f < 8; ++f)
      if (pawnfield[c][f] != pawns[c][f]) return "pawnfield of file " + std::to_string(f);
  }
  return "";
}

// ---- leaf counts -------------------------------------------------------------

struct PerftCase {
  const char* fen;
  int depth;
  std::uint64_t leaves;
};
// Readable test names in ctest, instead of the bytes of the record.
void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.fen << " depth " << c.depth; }

// Two suites, Published and RookLift, feed this one fixture. It holds no state, as setup rebuilds
// the board at the start of each case.
class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesPublishedCount) {
  const PerftCase& c = GetParam();
  const int side = setup(c.fen);
  EXPECT_EQ(perft(side, c.depth), c.leaves) << c.fen << " depth " << c.depth;
}

// Deeper counts (4865609, 4085603 and beyond) are for qchess-perft by hand.
INSTANTIATE_TEST_SUITE_P(Published, Perft,
                         ::testing::Values(PerftCase{INITIAL, 1, 20}, PerftCase{INITIAL, 2, 400},
                                           PerftCase{INITIAL, 3, 8902},
                                           PerftCase{INITIAL, 4, 197281},
                                           PerftCase{TACTICAL, 1, 48}, PerftCase{TACTICAL, 2, 2039},
                                           PerftCase{TACTICAL, 3, 97862},
                                           PerftCase{ENDING, 1, 14}, PerftCase{ENDING, 2, 191},
                                           PerftCase{ENDING, 3, 2812},
                                           PerftCase{ENDING, 4, 43238},
                                           PerftCase{ENDING, 5, 674624},
                                           PerftCase{PROMOTING, 1, 6},
                                           PerftCase{PROMOTING, 2, 264},
                                           PerftCase{PROMOTING, 3, 9467},
                                           PerftCase{PROMOTING, 4, 422333},
                                           PerftCase{FORKED, 1, 44},
                                           PerftCase{FORKED, 2, 1486},
                                           PerftCase{FORKED, 3, 62379},
                                           PerftCase{MIDDLEGAME, 1, 46},
                                           PerftCase{MIDDLEGAME, 2, 2079},
                                           PerftCase{MIDDLEGAME, 3, 89890}));

// A second rook on the a- or h-file while the rights hold: its moves must not
// take a right away. Counts from an independent engine's perft.
INSTANTIATE_TEST_SUITE_P(
    RookLift, Perft,
    ::testing::Values(PerftCase{"r3k2r/8/8/8/8/7R/8/R3K2R w KQkq - 0 1", 3, 21940},
                      PerftCase{"r3k2r/8/8/8/8/7R/8/R3K2R w KQkq - 0 1", 4, 486416},
                      PerftCase{"r3k2r/r7/8/8/8/8/8/R3K2R b KQkq - 0 1", 3, 21221},
                      PerftCase{"r3k2r/r7/8/8/8/8/8/R3K2R b KQkq - 0 1", 4, 476873},
                      PerftCase{"r3k2r/7r/8/8/8/R7/8/R3K2R w KQkq - 0 1", 3, 26841},
                      PerftCase{"r3k2r/p1pq1ppp/1pn2n2/8/8/1PN2N1R/P1PQ1PP1/R3K2R w KQkq - 0 1",
                                3, 79745}));

// ---- make/unmake over whole trees ---------------------------------------------

// Plays every legal move down to depth. Each node's list must be sorted and
// equal to the pseudo-legal list filtered one move at a time, as the search
// does it, each test answering as make, incheck and unmake would; generating
// must leave no trace on the board. After each move: the predicted first key
// is exact for all but promotions and en passant; the keys equal the from-scratch sum except for
// the terms that castling and en passant deliberately leave behind (dev); the
// tables agree with each other; the new header is in flaglist; and unmake
// plus the header restore gives back every byte of board, piecetable and
// pawnfield.
std::string walk(int side, int depth, long long dev0, long long dev1, std::string line = "") {
  const Board untried = board;
  const MoveList list = legalmoves(side);
  // Compares neighbours only, so it stops one short of last. An empty list or a single move gives
  // no pass at all.
  for (int i = 0; i < list.last; ++i)
    if (capcompare(list.moves[i], list.moves[i + 1]) > 0) return line + ": list not sorted";
  // The search's way: pseudo-legal moves, tested one at a time, then sorted.
  const LegalContext ctx = legalcontext(side);
  MoveList pseudo, kept;
  // Both lists start empty. pseudo takes what the generator offers and kept takes what survives
  // the legality test, in the same order.
  pseudo.last = kept.last = -1;
  if (!genmovespseudo(side, pseudo, ctx)) return line + ": pseudo-legal list overflowed";
  for (int i = 0; i <= pseudo.last; ++i) {
    const Move& m = pseudo.moves[i];
    // The quick test must answer as playing the move and asking incheck does.
    const Header h = board.h;
    playmove(side, m);
    // The king's square is read after playmove, because a king move changes piecetable[side][0].
    // Read earlier, it would test the square the king has just left.
    const bool exposed = incheck(side, piecetable[side][0]) != 0;
    unplaymove(side, m);
    // unplaymove leaves the header to its caller. Without this line illegalmove would see the
    // header from after the move, and the next playmove would count its ply from there.
    board.h = h;
    // Asked on the restored board, before the move. ctx was computed once ahead of the loop and
    // stays valid for the whole list because each trial move is taken back first.
    const bool refused = illegalmove(side, m, ctx);
    if (refused != exposed)
      return line + " " + movetext(m) + ": legality test differs from make/test/unmake";
    if (!refused) kept.moves[++kept.last] = m;
  }
  // The sort is stable, so moves with equal keys keep the order in which they were generated.
  // Dropping illegal moves before sorting therefore leaves the same list as genmoves, ties
  // included.
  sortmoves(kept);
  // The lengths are compared first, so that memcmp reads only entries that both lists filled. It
  // compares whole Move records, so a wrong score or cindex fails here even when the squares
  // agree. For empty lists it compares 0 bytes.
  if (kept.last != list.last ||
      std::memcmp(kept.moves, list.moves, sizeof(Move) * static_cast<std::size_t>(list.last + 1)) != 0)
    return line + ": pseudo-legal moves filtered differ from genmoves";
  if (std::memcmp(&board, &untried, sizeof board) != 0) return line + ": generation left a trace";
  const int opp = opponent[side];
  for (int i = 0; i <= list.last; ++i) {
    const Move m = list.moves[i];
    const std::string here = line + " " + movetext(m);
    const Board before = board;
    int pt[3][16], pf[3][8];
    // piecetable and pawnfield are globals outside Board, so the copy in before does not cover
    // them and each needs its own.
    std::memcpy(pt, piecetable, sizeof pt);
    std::memcpy(pf, pawnfield, sizeof pf);

    // The offsets by which the running keys differ from a sum over the board. playmove only adds
    // differences, so an offset made by one move stays for the rest of the line. That is why each
    // level starts from the values of the one above and hands its own down.
    long long d[2] = {dev0, dev1};
    for (int k = 0; k < 2; ++k) {
      const auto& t = transtindex[k];
      if (m.special == -1) {
        // The victim's terms are taken on the landing square, not its own.
        const int v = m.to - (side == WHITE ? 16 : -16);
        // The victim has the opponent's colour: row 1 for a white pawn, 7 for a black one. For
        // e5d6 m.to is 83 and v is 67, the d5 square behind the landing square.
        const int row = PAWN + (opp == BLACK ? 6 : 0);
        // The running key took the victim off at m.to, while a fresh sum sees it gone from v. The
        // first two terms are what the key did and the last two undo what the fresh sum did, so
        // that adding d to the fresh sum gives the running key.
        d[k] += t[0][m.to] - t[row][m.to] + t[row][v] - t[0][v];
      }
      // A king step changes the square number by 1, 15, 16 or 17, so a difference of 2 can only be
      // castling. Moves marked CASTLING are left out because both of their pieces are keyed and no
      // offset arises.
      if (m.piece == KING && std::abs(m.to - m.from) == 2 && m.special != CASTLING) {
        // The rook moves on the board only.
        const int rf = m.to > m.from ? m.to + 1 : m.to - 2;
        // rf is the rook's corner and rt the square it lands on. For e1g1 (4 to 6) they are 7 and
        // 5, h1 to f1; for e1c1 (4 to 2) they are 0 and 3, a1 to d1.
        const int rt = m.to > m.from ? m.from + 1 : m.from - 1;
        const int row = ROOK + (side == BLACK ? 6 : 0);
        // The exact negative of a rook step from rf to rt. The fresh sum has the rook on rt, the
        // running key still has it on rf, and this difference lies between them.
        d[k] += t[row][rf] - t[0][rf] + t[0][rt] - t[row][rt];
      }
    }

    // Has to be asked before playmove, since it forecasts the key from the position in which the
    // move is still to be played.
    const int predicted = transindexafter(side, m);
    playmove(side, m);
    if (m.special == 0 && predicted != board.h.transindex) return here + ": transindexafter";
    // The offsets can be negative or larger than the key range, so the sum is reduced again before
    // it is compared.
    if (board.h.transindex != normalised(keyfromscratch(0) + d[0]) ||
        board.h.boardhash != normalised(keyfromscratch(1) + d[1]))
      return here + ": keys";
    if (const std::string bad = inconsistency(); !bad.empty()) return here + ": " + bad;
    if (board.h.ply != before.h.ply + 1) return here + ": ply";
    // Two ranks are 32 in this numbering. The header keeps the square where the pawn landed, not
    // the one it skipped: e2e4 stores e4. Any other move stores -1, which ends the chance to
    // capture en passant.
    const bool doublestep = m.piece == PAWN && std::abs(m.to - m.from) == 32;
    if (board.h.epsquare != (doublestep ? m.to : -1)) return here + ": epsquare";
    if (std::memcmp(&flaglist[board.h.ply], &board.h, sizeof(Header)) != 0)
      return here + ": flaglist row";
    // A failure deeper down is returned at once, without taking back the moves that led to it. The
    // board then stays in the middle of the line until the next setup rebuilds it. Since here is
    // passed as the line, the message lists all moves from the root.
    if (depth > 1)
      if (std::string bad = walk(opp, depth - 1, d[0], d[1], here); !bad.empty()) return bad;

    unplaymove(side, m);
    board.h = before.h;
    // By now the whole subtree below this move has been played and taken back, so a trace left at
    // any depth shows up here as well.
    if (std::memcmp(&board, &before, sizeof board) != 0) return here + ": board not restored";
    if (std::memcmp(piecetable, pt, sizeof pt) != 0) return here + ": piecetable not restored";
    if (std::memcmp(pawnfield, pf, sizeof pf) != 0) return here + ": pawnfield not restored";
  }
  return "";
}

TEST(MakeUnmake, EveryMoveOfRichPositionsRoundTrips) {
  // Castling both ways, en passant, promotions with and without capture, and
  // captures on the rook squares all occur within three plies.
  for (const char* fen : {TACTICAL, ENDING, PROMOTING, FORKED}) {
    const int side = setup(fen);
    ASSERT_EQ(inconsistency(), "") << fen;
    // Both offsets start at 0 because loadfen leaves the keys equal to the sum over the board.
    EXPECT_EQ(walk(side, 3, 0, 0), "") << fen;
  }
}

// Chess960 castling keys both pieces, so the keys stay the from-scratch sums.
TEST(MakeUnmake, Chess960CastlingRoundTrips) {
  // King and rook swapping squares, the king staying, the king passing over
  // its rook, rooks next to the king, and captures on rook squares.
  setchess960(true);
  // The mode is already on when setup reads these strings, as the castling rights depend on it.
  // The H in the last one names the castling rook by its file. The offsets stay 0, because walk
  // adds none for a move marked CASTLING.
  for (const char* fen : {"r1k3r1/8/8/8/8/1B6/8/R1K3R1 w KQkq - 0 1",
                          "1rk4r/8/8/8/8/8/8/1RK4R w KQkq - 0 1",
                          "rk2r3/8/8/8/8/8/8/RK2R3 b KQkq - 0 1",
                          "5rkr/8/8/8/8/8/8/5RKR w KQkq - 0 1",
                          "2k5/8/b7/8/8/7p/r6P/6KR w H - 0 1"}) {
    const int side = setup(fen);
    ASSERT_EQ(inconsistency(), "") << fen;
    EXPECT_EQ(walk(side, 3, 0, 0), "") << fen;
  }
  // The mode is a global setting, so it is switched back for the tests that follow in the same
  // process.
  setchess960(false);
}

// ---- random numbers ------------------------------------------------------------

TEST(Random, DrawsWhatTheCLibraryDraws) {
  // The C library here is glibc's: the program's generator must give its
  // sequence, seed 0 included (taken as 1), and the seeds above 2^31.
  for (unsigned seed : {0u, 1u, 2u, SEED, 424242u, 2147483647u, 2147483648u, 4294967295u}) {
    // The two generators have separate states, so one draw from each per round keeps them in step.
    // A shift by a single draw would fail at once.
    std::srand(seed);
    seedrandom(seed);
    for (int i = 0; i < 1000000; ++i) {
      const int expected = std::rand();
      const int drawn = drawrandom();
      if (drawn != expected) {
        ADD_FAILURE() << "seed " << seed << " draw " << i << ": " << drawn << " not " << expected;
        // Once the sequences part, the later draws would differ too. Leaving after the first
        // difference gives one message per seed instead of up to a million.
        break;
      }
    }
  }
}

// ---- the initial position ------------------------------------------------------

TEST(InitialPosition, KeysDrawnInOrderAndSummedFromScratch) {
  seedrandom(SEED);
  // Two tables of 14 rows by 64 squares take 2 * 14 * 64 = 1792 draws. The one extra is the number
  // the generator must give next, which shows that drawkeys takes neither more nor fewer.
  std::vector<int> draws(1793);
  for (int& r : draws) r = drawrandom();
  setup();

  std::size_t n = 0;
  for (int k = 0; k < 2; ++k)
    for (int r = 0; r < 16; ++r)
      for (int s = 0; s < 128; ++s) {
        // n advances only when a draw is used. Off-board squares and rows 14 and 15 take no draw
        // and hold 0. Counting them would shift each later key.
        const int expected = onboard(s) && r < 14 ? draws[n++] % 32768 : 0;
        ASSERT_EQ(transtindex[k][r][s], expected) << k << " " << r << " " << s;
      }
  EXPECT_EQ(n, 1792u);
  // The next number of the generator is the evaluation's.
  seedrandom(SEED);
  drawkeys();
  EXPECT_EQ(drawrandom(), draws[1792]);

  // The sum over the standard arrangement, empty squares included.
  const char* ranks[8] = {"RNBQKBNR", "PPPPPPPP", "........", "........",
                          "........", "........", "pppppppp", "rnbqkbnr"};
  // The position of a letter is its piece type: '.' is 0, P is 1 and K is 6. Black letters are
  // raised to capitals for the search and then moved up by 6 rows, so 'n' becomes 2 + 6 = 8.
  const std::string letters = ".PNBRQK";
  for (int k = 0; k < 2; ++k) {
    long long sum = 0;
    for (int r = 0; r < 8; ++r)
      for (int f = 0; f < 8; ++f) {
        const char c = ranks[r][f];
        const bool black = c >= 'a' && c <= 'z';
        const auto type = letters.find(static_cast<char>(black ? c - 'a' + 'A' : c));
        sum += transtindex[k][static_cast<int>(type) + (black ? 6 : 0)][16 * r + f];
      }
    // No term is negative, so a plain % is enough. It is needed, though: 64 terms of up to 32767
    // can reach 2097088, just above the range.
    EXPECT_EQ(k == 0 ? board.h.transindex : board.h.boardhash, sum % 2000000);
  }
}

TEST(InitialPosition, HeaderAndTables) {
  setup();
  const Header& h = board.h;
  // This total fits pawns at 100, minor pieces at 300, rooks at 500 and the queen at 900. It is
  // not the sum of the opening piecevalue entries, which would give 4260 for the same pieces.
  EXPECT_EQ(h.material[WHITE], 3900);
  EXPECT_EQ(h.material[BLACK], 3900);
  EXPECT_EQ(h.ply, 0);
  // The count towards the fifty-move rule is ply - fiftybase. A pawn move or capture sets
  // fiftybase to the new ply, so after 1. e2e4 both are 1 and the count is 0.
  EXPECT_EQ(h.fiftybase, 1);
  // Square 0 is a1, where no double step can land, so no en passant is offered. Only after the
  // first move does -1 take its place.
  EXPECT_EQ(h.epsquare, 0);
  for (int c : {WHITE, BLACK}) {
    EXPECT_EQ(h.castlek[c], 1);
    EXPECT_EQ(h.castleq[c], 1);
    for (int f = 0; f < 8; ++f) EXPECT_EQ(pawnfield[c][f], 1);
  }
  // The indexes follow the home square: 0 is the king, 1 the queen, 2 and 3 the rooks of the a-
  // and h-file, and a pawn has 8 plus its file. The tests below rely on this, for example 15 for
  // h7.
  EXPECT_EQ(piecetable[WHITE][0], 4);
  EXPECT_EQ(piecetable[BLACK][0], 116);
  EXPECT_EQ(piecetable[BLACK][2], 112);
  EXPECT_EQ(piecetable[WHITE][7], sq("g1"));
  EXPECT_EQ(piecetable[BLACK][15], sq("h7"));
  EXPECT_EQ(board.sq[sq("d8")].type, QUEEN);
  EXPECT_EQ(board.sq[sq("d8")].index, 1);
  EXPECT_EQ(board.sq[sq("c1")].index, 4);
  EXPECT_EQ(inconsistency(), "");
  int pieces = 0;
  for (const Square& s : board.sq) pieces += s.colour != 0;
  EXPECT_EQ(pieces, 32);
}

TEST(Generation, InitialPositionOrder) {
  setup();
  const MoveList list = legalmoves(WHITE);
  // All scores and victims are 0 here, so nothing is reordered and the text shows the plain order
  // of generation: knights before pawns, and pawns by file from a to h.
  EXPECT_EQ(listtext(list),
            "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 "
            "e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4");
  for (int i = 0; i <= list.last; ++i) {
    EXPECT_EQ(list.moves[i].captured, 0);
    // A quiet move has captured at 0 and cindex at -1. Index 0 would be wrong for no piece, as it
    // belongs to the king.
    EXPECT_EQ(list.moves[i].cindex, -1);
  }
}

// ---- ordering -------------------------------------------------------------------

TEST(Ordering, HistoryScoresAsSignedInts) {
  setup();
  movehist[histindex(sq("d2"), sq("d4"))] = 0x7fffffffu;
  movehist[histindex(sq("e2"), sq("e4"))] = 0x80000000u;  // negative as a score
  // Two equal scores test the tie: b1c3 is generated before g1f3 and must stay ahead of it.
  movehist[histindex(sq("g1"), sq("f3"))] = 5;
  movehist[histindex(sq("b1"), sq("c3"))] = 5;
  const MoveList list = legalmoves(WHITE);
  EXPECT_EQ(listtext(list),
            "d2d4 b1c3 g1f3 b1a3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 "
            "e2e3 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 e2e4");
  // The unsigned history is read as a signed score. 0x7fffffff becomes INT_MAX and leads the list;
  // 0x80000000 becomes INT_MIN and drops behind even the moves with no history.
  EXPECT_EQ(list.moves[0].score, INT_MAX);
  EXPECT_EQ(list.moves[19].score, INT_MIN);
}

TEST(Ordering, CapcompareKeys) {
  // The record is filled by position: the fifth field is captured and the last is score. Changing
  // the order of the fields in Move would make this set the wrong ones without an error.
  const auto mv = [](int captured, int score) { return Move{0, 0, 0, 0, captured, 0, 0, score}; };
  // -1 means the first move sorts ahead. The more valuable victim decides, and the score counts
  // only between equal victims.
  EXPECT_EQ(capcompare(mv(5, 0), mv(1, 0)), -1);
  EXPECT_EQ(capcompare(mv(1, INT_MIN), mv(0, INT_MAX)), -1);  // captures before any history
  // The extreme scores also guard against comparing by subtraction, which would overflow for
  // INT_MIN and INT_MAX.
  EXPECT_EQ(capcompare(mv(0, INT_MAX), mv(2, 0)), 1);
  EXPECT_EQ(capcompare(mv(3, 7), mv(3, 6)), -1);
  EXPECT_EQ(capcompare(mv(0, INT_MIN), mv(0, 0)), 1);
  EXPECT_EQ(capcompare(mv(2, -4), mv(2, -4)), 0);
}

TEST(Ordering, SortIsTheStableSortByCapcompare) {
  std::mt19937 gen(SEED);
  const int scores[] = {INT_MIN, -1, 0, 1, 7, INT_MAX};
  // The lengths include the empty list, where last is -1, the 218 moves of the capacity test and a
  // full list.
  for (int n : {0, 1, 2, 3, 20, 207, 218, MAXMOVES}) {
    for (int round = 0; round < 20; ++round) {
      MoveList list;
      list.last = n - 1;
      std::vector<Move> expected;
      for (int i = 0; i < n; ++i) {
        // Few distinct keys, so ties are common; from tags the entry.
        Move m{0, 0, i, 0, static_cast<int>(gen() % 6), 0, 0, scores[gen() % 6]};
        // In round 0 all keys are equal, so the list is one long tie and has to come out exactly
        // as it went in.
        if (round == 0) {  // already in order
          m.captured = 0;
          m.score = 0;
        }
        list.moves[i] = m;
        expected.push_back(m);
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Move& a, const Move& b) { return capcompare(a, b) < 0; });
      sortmoves(list);
      ASSERT_EQ(list.last, n - 1);
      // from was set to the entry's number and is unique, so comparing it alone proves the whole
      // order, including that of equal keys.
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(list.moves[i].from, expected[static_cast<std::size_t>(i)].from)
            << "n " << n << " round " << round << " entry " << i;
    }
  }
}

TEST(Ordering, CapturesByVictimWhateverTheCapturer) {
  // Pawn, knight and queen can each take something; the victims decide.
  setup("4k3/8/2r5/1P1b4/3Q1n2/4N3/8/4K3 w - - 0 1");
  const MoveList list = legalmoves(WHITE);
  std::string captures;
  // Captures sort ahead of quiet moves, so the first entry without a victim ends them.
  for (int i = 0; i <= list.last && list.moves[i].captured > 0; ++i)
    captures += movetext(list.moves[i]) + " ";
  // The rook on c6 comes first, then the bishop on d5, then the knight on f4. The queen and the
  // knight both take on d5 and keep their order of generation, as the capturer's value plays no
  // part.
  EXPECT_EQ(captures, "b5c6 d4d5 e3d5 d4f4 ");
}

// ---- promotions, en passant, castling --------------------------------------------

TEST(Generation, PromotionsInSpecialOrderAndSorted) {
  setup("8/4P3/8/8/8/8/8/k3K3 w - - 0 1");
  EXPECT_EQ(listtext(legalmoves(WHITE)), "e1e2 e1f2 e1f1 e1d1 e1d2 e7e8n e7e8b e7e8r e7e8q");

  // Generated as push, toward d8, toward f8; the queen victim sorts first,
  // the push promotions stay among the quiet moves.
  setup("3n1q2/4P3/8/8/8/8/8/k3K3 w - - 0 1");
  const MoveList list = legalmoves(WHITE);
  EXPECT_EQ(listtext(list),
            "e7f8n e7f8b e7f8r e7f8q e7d8n e7d8b e7d8r e7d8q "
            "e1e2 e1d1 e1d2 e7e8n e7e8b e7e8r e7e8q");
  EXPECT_EQ(list.moves[0].captured, QUEEN);
  EXPECT_EQ(list.moves[4].captured, KNIGHT);
  // Entries 0 to 3 take on f8, 4 to 7 take on d8, 8 to 10 are king moves and 11 to 14 the push
  // promotions. The last entry is therefore e7e8q, which takes nothing.
  EXPECT_EQ(list.moves[14].captured, 0);

  // Equal victims: file - 1 before file + 1, as generated.
  setup("3n1n2/4P3/8/8/8/8/8/k3K3 w - - 0 1");
  // Eight moves of five characters with seven blanks between them make 8 * 5 + 7 = 47.
  EXPECT_EQ(listtext(legalmoves(WHITE)).substr(0, 47),
            "e7d8n e7d8b e7d8r e7d8q e7f8n e7f8b e7f8r e7f8q");
}

TEST(Generation, BlackPromotesTowardTheFirstRank) {
  setup("4k3/8/8/8/8/8/3p4/K1N5 b - - 0 1");
  EXPECT_EQ(listtext(legalmoves(BLACK)),
            "d2c1n d2c1b d2c1r d2c1q e8f8 e8d7 e8e7 e8f7 e8d8 d2d1n d2d1b d2d1r d2d1q");
}

TEST(EnPassant, OfferedRightAfterTheDoubleStepOnly) {
  int side = setup("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
  // playline advances side as well, so it is White's turn afterwards.
  ASSERT_TRUE(playline("d7d5", &side));
  EXPECT_EQ(board.h.epsquare, sq("d5"));
  const std::optional<Move> ep = findmove(WHITE, "e5d6");
  ASSERT_TRUE(ep.has_value());
  EXPECT_EQ(ep->captured, PAWN);
  // The d-pawn's index, 8 + 3. It names the piece to remove from piecetable, which cannot be read
  // from the landing square because that is empty.
  EXPECT_EQ(ep->cindex, 11);
  EXPECT_EQ(ep->special, -1);
  EXPECT_EQ(legalmoves(WHITE).moves[0].special, -1);  // sorts as a pawn capture

  const Board before = board;
  playmove(WHITE, *ep);
  EXPECT_EQ(board.sq[sq("d5")].colour, 0);
  EXPECT_EQ(board.sq[sq("d6")].type, PAWN);
  EXPECT_EQ(board.sq[sq("d6")].colour, WHITE);
  // The victim's slot is emptied while White's pawn keeps its own index. The pawn counts change on
  // two files: Black loses one on d, and White's pawn moves its count from e to d.
  EXPECT_EQ(piecetable[BLACK][11], -1);
  EXPECT_EQ(pawnfield[BLACK][3], 0);
  EXPECT_EQ(pawnfield[WHITE][3], 1);
  EXPECT_EQ(pawnfield[WHITE][4], 0);
  EXPECT_EQ(board.h.fiftybase, board.h.ply);
  unplaymove(WHITE, *ep);
  board.h = before.h;
  EXPECT_EQ(std::memcmp(&board, &before, sizeof board), 0);
  EXPECT_EQ(piecetable[BLACK][11], sq("d5"));
  EXPECT_EQ(pawnfield[BLACK][3], 1);

  // side was not touched by the playmove and unplaymove above, so White moves first here. One move
  // by each side without a double step is enough to end the right.
  ASSERT_TRUE(playline("e1f1 e8f8", &side));
  EXPECT_FALSE(findmove(WHITE, "e5d6").has_value());
}

struct CastleCase {
  const char* fen;
  bool kingside, queenside;
};
void PrintTo(const CastleCase& c, std::ostream* os) { *os << c.fen; }

class Castling : public ::testing::TestWithParam<CastleCase> {};

TEST_P(Castling, OfferedUnlessBlockedOrAttacked) {
  const CastleCase& c = GetParam();
  const int side = setup(c.fen);
  // The king's square is taken from the table, so the same code serves White and Black.
  const int k = piecetable[side][0];
  const MoveList list = legalmoves(side);
  bool kingside = false, queenside = false;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    // Other pieces may land on the same squares, such as the rook going h1g1, so only the king's
    // moves are counted.
    if (m.piece != KING) continue;
    // Castling is listed as the king moving two squares, which no other king move does. The |=
    // keeps a hit from an earlier entry while the loop goes on.
    kingside |= m.to == k + 2;
    queenside |= m.to == k - 2;
  }
  EXPECT_EQ(kingside, c.kingside) << c.fen;
  EXPECT_EQ(queenside, c.queenside) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Castling,
    ::testing::Values(CastleCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
                      CastleCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, true},
                      CastleCase{"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, true},
                      CastleCase{"r3k3/8/8/8/4r3/8/8/R3K2R w KQ - 0 1", false, false},  // in check
                      CastleCase{"r3k3/8/8/8/5r2/8/8/R3K2R w KQ - 0 1", false, true},   // f1 crossed
                      CastleCase{"r3k3/8/8/8/6r1/8/8/R3K2R w KQ - 0 1", false, true},   // g1 landed on
                      CastleCase{"r3k3/8/8/8/7r/8/8/R3K2R w KQ - 0 1", true, true},     // h1 may be hit
                      CastleCase{"r3k3/8/8/8/3r4/8/8/R3K2R w KQ - 0 1", true, false},   // d1 crossed
                      CastleCase{"r3k3/8/8/8/2r5/8/8/R3K2R w KQ - 0 1", true, false},   // c1 landed on
                      CastleCase{"r3k3/8/8/8/1r6/8/8/R3K2R w KQ - 0 1", true, true},    // b1 may be hit
                      CastleCase{"r3k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // b1, g1 taken
                      CastleCase{"r3k3/8/8/8/8/8/8/R2QKB1R w KQ - 0 1", false, false},  // d1, f1 taken
                      CastleCase{"r3k2r/8/8/2B5/8/8/8/4K3 b kq - 0 1", false, true},    // f8 crossed
                      CastleCase{"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", true, true}));   // b8 may be hit

// ---- what each kind of move does to the header --------------------------------------

struct DeltaCase {
  const char* name;
  const char* fen;
  const char* move;
  bool endgamevalues;
  // Changes caused by the move, not totals. A capture or promotion moves the material figures;
  // positional gains and losses are kept apart for each side.
  int materialwhite, materialblack, posswhite, possblack;
};
void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

class MoveDeltas : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(MoveDeltas, MaterialAndPositionalScore) {
  const DeltaCase& c = GetParam();
  const int side = setup(c.fen);
  // Must follow setup, which puts the opening values back in force. For the same reason the next
  // case starts clean without any restoring here.
  if (c.endgamevalues) std::copy(endgamevalue.begin(), endgamevalue.end(), piecevalue);
  const std::optional<Move> m = findmove(side, c.move);
  ASSERT_TRUE(m.has_value()) << c.move;
  const Header before = board.h;
  playmove(side, *m);
  // Promotion adds the new piece and takes off a flat 100 for the pawn, although piecevalue[PAWN]
  // is 125: a queen gives 900 - 100 = 800 in the opening and 1200 - 100 = 1100 in the endgame, a
  // knight 340 - 100 = 240.
  EXPECT_EQ(board.h.material[WHITE] - before.material[WHITE], c.materialwhite);
  EXPECT_EQ(board.h.material[BLACK] - before.material[BLACK], c.materialblack);
  // The table's figures are sums. Castling gains 20 beyond the king's new square: 9 + 20 = 29 on
  // g1, 6 + 20 = 26 on c1. The step d3d4 is worth 10 - 5 = 5, so hitting one piece adds 10 (15 in
  // all) and forking two adds 50 (55).
  EXPECT_EQ(board.h.posscore[WHITE] - before.posscore[WHITE], c.posswhite);
  EXPECT_EQ(board.h.posscore[BLACK] - before.posscore[BLACK], c.possblack);
}

// Square values by hand: pawn rank value × file factor (d, e: 5), counted from
// the own back rank; king 3 × 3 on g1, 3 × 2 on c1.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveDeltas,
    ::testing::Values(
        DeltaCase{"DoubleStep", INITIAL, "e2e4", false, 0, 0, 10, 0},
        DeltaCase{"CaptureOpening", "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", false, 0, -340,
                  10, -15},
        DeltaCase{"CaptureEndgame", "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", true, 0, -350,
                  10, -15},
        // Flat 100 for the victim; its square value taken on d6 (5), not d5 (10).
        DeltaCase{"EnPassant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false, 0, -100, 10,
                  -5},
        DeltaCase{"EnPassantBlack", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", true, -100, 0,
                  -5, 10},
        // Only the pawn's square values count: 100 on e8 minus 50 on e7.
        DeltaCase{"PromoteQueen", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false, 800, 0, 50,
                  0},
        DeltaCase{"PromoteQueenEndgame", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true, 1100, 0,
                  50, 0},
        DeltaCase{"PromoteKnight", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", false, 240, 0, 50,
                  0},
        DeltaCase{"CapturePromote", "k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", false, 800, -500,
                  50, -5},
        DeltaCase{"CastleKingside", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false, 0, 0, 29, 0},
        DeltaCase{"CastleQueenside", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false, 0, 0, 26,
                  0},
        DeltaCase{"CastleBlack", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", false, 0, 0, 0, 26},
        DeltaCase{"PawnForks", "4k3/8/8/2n1b3/8/3P4/8/4K3 w - - 0 1", "d3d4", false, 0, 0, 55, 0},
        DeltaCase{"PawnHitsOnePieceNotPawns", "4k3/8/8/2n1p3/8/3P4/8/4K3 w - - 0 1", "d3d4",
                  false, 0, 0, 15, 0},
        DeltaCase{"BlackPawnForks", "4k3/3p4/8/2N1B3/8/8/8/4K3 b - - 0 1", "d7d6", false, 0, 0,
                  0, 55},
        DeltaCase{"PawnAttacksKing", "8/8/2k5/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false, 0, 0, 20,
                  0}),
    [](const ::testing::TestParamInfo<DeltaCase>& param) { return std::string(param.param.name); });

TEST(Keys, DoubleStepAndQuietMoves) {
  setup();
  const int k0 = board.h.transindex, k1 = board.h.boardhash;
  int side = WHITE;
  ASSERT_TRUE(playline("e2e4", &side));
  EXPECT_EQ(board.h.ply, 1);
  EXPECT_EQ(board.h.epsquare, 52);
  EXPECT_EQ(board.h.fiftybase, 1);
  // 20 is e2 and 52 is e4. The expected key is built from the key before the move, so this tests
  // the update itself and not only the final sum.
  EXPECT_EQ(board.h.transindex, normalised(k0 + stepterms(0, PAWN, 20, 52)));
  EXPECT_EQ(board.h.boardhash, normalised(k1 + stepterms(1, PAWN, 20, 52)));
  EXPECT_EQ(std::memcmp(&flaglist[1], &board.h, sizeof(Header)), 0);

  ASSERT_TRUE(playline("g8f6", &side));  // a knight: no pawn move, no capture
  EXPECT_EQ(board.h.epsquare, -1);
  EXPECT_EQ(board.h.fiftybase, 1);
  ASSERT_TRUE(playline("b1c3 f6e4", &side));
  // e2e4, g8f6 and b1c3 are plies 1 to 3, and f6e4 at ply 4 takes a pawn, so fiftybase moves up to
  // 4.
  EXPECT_EQ(board.h.fiftybase, 4);
  // No castling or en passant occurred, so the running keys still equal the sum over the board
  // exactly.
  EXPECT_EQ(board.h.transindex, keyfromscratch(0));
  EXPECT_EQ(board.h.boardhash, keyfromscratch(1));
}

TEST(Keys, WrapIntoRange) {
  // The same move from keys at both ends of the range: one direction wraps.
  setup();
  const Move m = *findmove(WHITE, "e2e4");
  for (int k = 0; k < 2; ++k) {
    const long long delta = stepterms(k, PAWN, 20, 52);
    // The sign of delta depends on the drawn keys. Starting at both ends makes sure that one of
    // the starts leaves the range, below 0 or above KEYRANGE - 1, whichever sign it has.
    for (int start : {0, 1, KEYRANGE - 1}) {
      const Header saved = board.h;
      (k == 0 ? board.h.transindex : board.h.boardhash) = start;
      playmove(WHITE, m);
      const int key = k == 0 ? board.h.transindex : board.h.boardhash;
      EXPECT_EQ(key, normalised(start + delta)) << "key " << k << " from " << start;
      unplaymove(WHITE, m);
      // Brings back the real key as well as the ply, since the test overwrote the key before the
      // move was played.
      board.h = saved;
    }
  }
}

TEST(Keys, CastlingMovesOnlyTheKingInTheKeys) {
  const int side = setup("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  const int k0 = board.h.transindex, k1 = board.h.boardhash;
  playmove(side, *findmove(side, "e1g1"));
  EXPECT_EQ(board.sq[sq("f1")].type, ROOK);
  EXPECT_EQ(board.sq[sq("h1")].colour, 0);
  // The rook's entry in piecetable follows it to f1 under the same index 3, although the key
  // leaves the rook out.
  EXPECT_EQ(piecetable[WHITE][3], sq("f1"));
  EXPECT_EQ(board.h.castlek[WHITE], 0);
  EXPECT_EQ(board.h.castleq[WHITE], 0);
  EXPECT_EQ(board.h.transindex, normalised(k0 + stepterms(0, KING, 4, 6)));
  EXPECT_EQ(board.h.boardhash, normalised(k1 + stepterms(1, KING, 4, 6)));
  // From scratch the rook counts on f1 instead of h1.
  EXPECT_EQ(board.h.transindex,
            normalised(keyfromscratch(0) - stepterms(0, ROOK, sq("h1"), sq("f1"))));
}

TEST(Keys, EnPassantKeepsTheVictimsSquare) {
  const int side = setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const int k0 = board.h.transindex, k1 = board.h.boardhash;
  playmove(side, *findmove(side, "e5d6"));
  const int d6 = sq("d6");
  // Mover's terms, minus a black pawn on d6 where an empty d6 would be removed.
  EXPECT_EQ(board.h.transindex, normalised(k0 + stepterms(0, PAWN, sq("e5"), d6) +
                                           transtindex[0][0][d6] - transtindex[0][7][d6]));
  // Row 7 is the black pawn, PAWN + 6. The second key makes the same substitution with its own
  // table.
  EXPECT_EQ(board.h.boardhash, normalised(k1 + stepterms(1, PAWN, sq("e5"), d6) +
                                          transtindex[1][0][d6] - transtindex[1][7][d6]));
}

TEST(Keys, PromotionReplacesThePawnsTerm) {
  const int side = setup("k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1");
  const Header before = board.h;
  const Move m = *findmove(side, "e7d8r");
  playmove(side, m);
  EXPECT_EQ(board.sq[sq("d8")].type, ROOK);
  // The new piece takes over the e-pawn's index, 8 + 4 = 12, so piecetable needs no new slot.
  EXPECT_EQ(board.sq[sq("d8")].index, 12);
  // The piece now stands on the d-file but is no pawn, so neither file counts one.
  EXPECT_EQ(pawnfield[WHITE][3], 0);
  EXPECT_EQ(pawnfield[WHITE][4], 0);
  // Both the captured rook and the exchanged pawn are fully keyed, so unlike en passant a
  // promotion leaves no offset.
  EXPECT_EQ(board.h.transindex, keyfromscratch(0));
  EXPECT_EQ(board.h.boardhash, keyfromscratch(1));
  unplaymove(side, m);
  board.h = before;
  EXPECT_EQ(board.sq[sq("e7")].type, PAWN);
  // Unmaking brings back the black rook on d8, not the promoted white one. Both have the same
  // type, which is why the colour is checked too.
  EXPECT_EQ(board.sq[sq("d8")].type, ROOK);
  EXPECT_EQ(board.sq[sq("d8")].colour, BLACK);
  EXPECT_EQ(pawnfield[WHITE][4], 1);
  EXPECT_EQ(inconsistency(), "");
}

struct RightsCase {
  const char* fen;
  const char* rights;  // forced after loading, a right loadfen would not grant
  const char* move;
  const char* after;
};
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.fen << " " << c.move; }

std::string rightstext() {
  std::string t;
  if (board.h.castlek[WHITE]) t += 'K';
  if (board.h.castleq[WHITE]) t += 'Q';
  if (board.h.castlek[BLACK]) t += 'k';
  if (board.h.castleq[BLACK]) t += 'q';
  return t.empty() ? "-" : t;
}

class CastlingRights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(CastlingRights, ClearedByCornerMovesAndCaptures) {
  const RightsCase& c = GetParam();
  const int side = setup(c.fen);
  const std::string forced = c.rights;
  // Written into the header after loading, so that a right can exist without its rook. With a
  // knight on h8 and "kq" forced, b2h8 must still take k away and leave "q".
  board.h.castlek[WHITE] = forced.find('K') != std::string::npos;
  board.h.castleq[WHITE] = forced.find('Q') != std::string::npos;
  board.h.castlek[BLACK] = forced.find('k') != std::string::npos;
  board.h.castleq[BLACK] = forced.find('q') != std::string::npos;
  const std::optional<Move> m = findmove(side, c.move);
  ASSERT_TRUE(m.has_value()) << c.move;
  playmove(side, *m);
  // A move may clear rights at both ends. When the rook goes a1a8 it leaves one corner and
  // captures on another, so Q and q both go and "Kk" remains.
  EXPECT_EQ(rightstext(), c.after) << c.fen << " " << c.move;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CastlingRights,
    // A second rook on the a- or h-file moves without touching a right.
    ::testing::Values(RightsCase{"r3k2r/8/8/8/8/R7/8/R3K2R w KQkq - 0 1", "KQkq", "a3b3", "KQkq"},
                      RightsCase{"r3k2r/8/8/8/8/7R/8/R3K2R w KQkq - 0 1", "KQkq", "h3g3", "KQkq"},
                      RightsCase{"r3k2r/r7/8/8/8/8/8/R3K2R b KQkq - 0 1", "KQkq", "a7b7", "KQkq"},
                      RightsCase{"r3k2r/7r/8/8/8/8/8/R3K2R b KQkq - 0 1", "KQkq", "h7h2", "KQkq"},
                      RightsCase{"r3k2r/8/8/8/8/1R6/8/R3K2R w KQkq - 0 1", "KQkq", "b3c3", "KQkq"},
                      RightsCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "KQkq", "a1b1", "Kkq"},
                      RightsCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "KQkq", "e1d1", "kq"},
                      RightsCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "KQkq", "a1a8", "Kk"},
                      RightsCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "KQkq", "h8h5", "KQq"},
                      RightsCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "KQkq", "a8a1", "Kk"},
                      // Any capture on a corner, of whatever piece.
                      RightsCase{"r3k2n/8/8/8/8/8/1B6/4K3 w - - 0 1", "kq", "b2h8", "q"},
                      RightsCase{"4k3/8/8/8/8/8/1b6/N3K2R b - - 0 1", "KQ", "b2a1", "K"}));

// ---- attack table and check test ------------------------------------------------------

TEST(AttackTable, HandDerivedEntries) {
  setup();
  struct Entry {
    int diff, mask, step;
  };
  for (const Entry& e : {Entry{33, 4, 33}, Entry{-14, 4, -14}, Entry{17, 104, 17},
                         Entry{-15, 104, -15}, Entry{16, 112, 16}, Entry{-1, 112, -1},
                         Entry{45, 40, 15}, Entry{-119, 40, -17}, Entry{96, 48, 16},
                         Entry{-7, 48, -1}, Entry{-18, 4, -18}, Entry{9, 0, 0}, Entry{0, 0, 0},
                         Entry{35, 0, 0}, Entry{-127, 0, 0}}) {
    // The table is indexed by the difference of two squares, which can be negative; 128 shifts
    // -127..127 into 1..255.
    EXPECT_EQ(attacktab[128 + e.diff].mask, e.mask) << e.diff;
    // step is the stride from one square to the next along the line: 45 is three strides of 15 and
    // -119 is seven of -17. A knight's jump has nothing in between, so its step is the whole
    // difference. Where the mask is 0, so is the step.
    EXPECT_EQ(attacktab[128 + e.diff].step, e.step) << e.diff;
  }
  int nonzero = 0;
  for (const AttackEntry& e : attacktab) nonzero += e.mask != 0;
  // Eight knight jumps, plus eight directions at seven distances each: 8 + 8 * 7 = 64.
  EXPECT_EQ(nonzero, 64);
}

struct CheckCase {
  const char* fen;
  // The side whose square is asked about; the attackers are its opponents. The square may be
  // empty: in the initial position c3 is attacked when asked for Black, because White's men reach
  // it.
  int colour;
  const char* square;
  int attacked;
};
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.fen << " " << (c.colour == WHITE ? "white" : "black") << " " << c.square;
}

class Incheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Incheck, SquareAttackedByTheOpponent) {
  const CheckCase& c = GetParam();
  setup(c.fen);
  EXPECT_EQ(incheck(c.colour, sq(c.square)), c.attacked) << c.fen << " " << c.square;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Incheck,
    ::testing::Values(CheckCase{INITIAL, WHITE, "e1", 0}, CheckCase{INITIAL, BLACK, "e8", 0},
                      CheckCase{INITIAL, WHITE, "e3", 0}, CheckCase{INITIAL, BLACK, "c3", 1},
                      CheckCase{"k7/8/8/8/8/8/8/R3K3 b - - 0 1", BLACK, "a8", 1},
                      CheckCase{"k7/8/8/p7/8/8/8/R3K3 w - - 0 1", BLACK, "a8", 0},
                      CheckCase{"k7/8/8/8/P7/8/8/R3K3 w - - 0 1", BLACK, "a8", 0},
                      CheckCase{"4k3/8/8/3p4/8/8/8/K7 w - - 0 1", WHITE, "e4", 1},
                      CheckCase{"4k3/8/8/3p4/8/8/8/K7 w - - 0 1", WHITE, "e6", 0},
                      CheckCase{"4k3/8/8/3p4/8/8/8/K7 w - - 0 1", WHITE, "d4", 0},
                      CheckCase{"k7/8/8/8/8/8/3q4/K7 w - - 0 1", WHITE, "e1", 1},
                      CheckCase{"k7/8/8/8/8/8/3q4/K7 w - - 0 1", WHITE, "d1", 1},
                      CheckCase{"k7/8/8/8/8/8/3q4/K7 w - - 0 1", WHITE, "f1", 0},
                      CheckCase{"k7/8/8/8/8/8/4K3/7R w - - 0 1", BLACK, "a2", 0},
                      CheckCase{"k7/8/8/8/8/8/4K3/7R w - - 0 1", BLACK, "a1", 1},
                      CheckCase{"8/8/8/8/8/3k4/8/K7 w - - 0 1", WHITE, "d2", 1},
                      CheckCase{"8/8/8/8/8/3k4/8/K7 w - - 0 1", WHITE, "d1", 0},
                      CheckCase{"8/8/8/8/8/3k4/8/K6n w - - 0 1", WHITE, "f2", 1}));

// ---- capacity -------------------------------------------------------------------------

TEST(Capacity, TwoHundredEighteenMovesSortedAndLegal) {
  static_assert(sizeof(MoveList::moves) / sizeof(Move) == 256);
  setup("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
  MoveList list;
  // A known pattern in each byte makes any write beyond the last move visible. It also fills last,
  // which is why last is set to -1 afterwards.
  std::memset(&list, 0x5a, sizeof list);
  const MoveList untouched = list;
  list.last = -1;
  genmoves(WHITE, list);
  ASSERT_EQ(list.last, 217);
  // 218 moves fill entries 0 to 217, so the remaining 256 - 218 = 38 must still hold the pattern.
  EXPECT_EQ(std::memcmp(&list.moves[218], &untouched.moves[218], 38 * sizeof(Move)), 0);
  std::vector<std::string> seen;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    if (i > 0) {
      EXPECT_LE(capcompare(list.moves[i - 1], m), 0) << i;
    }
    EXPECT_EQ(board.sq[m.from].colour, WHITE);
    const Header saved = board.h;
    playmove(WHITE, m);
    EXPECT_EQ(incheck(WHITE, piecetable[WHITE][0]), 0) << movetext(m);
    unplaymove(WHITE, m);
    board.h = saved;
    seen.push_back(movetext(m));
  }
  std::sort(seen.begin(), seen.end());
  // unique only finds equal neighbours, hence the sort before it. It returns the end unchanged
  // when no move was listed twice.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(walk(WHITE, 1, 0, 0), "");
}

TEST(Capacity, FullListTakesNoMore) {
  setup();
  MoveList list;
  // Leaves room for exactly one more move. The first addmove takes the last slot, and the second
  // must leave last alone rather than write past the array.
  list.last = MAXMOVES - 2;
  Move m = *findmove(WHITE, "e2e4");
  addmove(WHITE, m, list);
  EXPECT_EQ(list.last, MAXMOVES - 1);
  addmove(WHITE, m, list);
  EXPECT_EQ(list.last, MAXMOVES - 1);
}

// ---- evaluation tables read by make ------------------------------------------------------

TEST(Tables, SquareValuesAndPieceValues) {
  setup();
  struct Entry {
    int colour, type;
    const char* square;
    int value;
  };
  // Black's values mirror White's by rank: a black pawn on e2 is worth the 50 of a white one on
  // e7. A pawn's value also depends on its file, as a7 gives only 10.
  for (const Entry& e :
       {Entry{WHITE, PAWN, "e7", 50}, Entry{WHITE, PAWN, "a7", 10}, Entry{WHITE, PAWN, "e2", 0},
        Entry{BLACK, PAWN, "e2", 50}, Entry{BLACK, PAWN, "d7", 0},
        Entry{WHITE, KNIGHT, "e6", 35}, Entry{WHITE, KNIGHT, "f3", 9},
        Entry{WHITE, KNIGHT, "b1", 0}, Entry{BLACK, KNIGHT, "f6", 9},
        Entry{WHITE, BISHOP, "c4", 9}, Entry{WHITE, ROOK, "d8", 35}, Entry{WHITE, ROOK, "a1", 1},
        Entry{BLACK, ROOK, "d1", 35}, Entry{BLACK, ROOK, "a8", 1}, Entry{WHITE, QUEEN, "d1", 0},
        Entry{WHITE, QUEEN, "e6", 10}, Entry{WHITE, KING, "e1", 0}, Entry{WHITE, KING, "g1", 9},
        Entry{WHITE, KING, "a1", 12}, Entry{WHITE, KING, "b2", 6}, Entry{BLACK, KING, "g8", 9},
        Entry{BLACK, KING, "e8", 0}})
    EXPECT_EQ(oldsv[e.colour][e.type][sq(e.square)], e.value)
        << e.colour << " " << e.type << " " << e.square;
  for (int c = 0; c < 3; ++c)
    for (int t = 0; t < 8; ++t)
      for (int s = 0; s < 128; ++s)
        if (c == 0 || t == 0 || t == 7 || !onboard(s)) {
          // Colour 0, types 0 and 7 and the off-board squares hold 0, so a lookup with the record
          // of an empty square adds nothing to a score.
          ASSERT_EQ(oldsv[c][t][s], 0) << c << " " << t << " " << s;
        }

  // Opening set in force and history cleared after a new game, whatever the
  // last game left.
  std::copy(endgamevalue.begin(), endgamevalue.end(), piecevalue);
  // The first and last entries are made dirty, so a clearing loop that misses either end is caught
  // by the count below.
  movehist[0] = movehist[4095] = 77;
  setup();
  EXPECT_EQ(std::count(std::begin(movehist), std::end(movehist), 0u), 4096);
  EXPECT_EQ(piecevalue[PAWN], 125);
  EXPECT_EQ(piecevalue[BISHOP], 340);
  EXPECT_EQ(piecevalue[QUEEN], 900);
  EXPECT_EQ(piecevalue[KING], 10000);
  EXPECT_EQ(endgamevalue[PAWN], 130);
  EXPECT_EQ(endgamevalue[BISHOP], 370);
  EXPECT_EQ(endgamevalue[ROOK], 530);
  EXPECT_EQ(endgamevalue[QUEEN], 1200);
  EXPECT_EQ(endgamevalue[KING], 1000);
}

// ---- the position loader --------------------------------------------------------

// Black to move and pieces off their home squares: the mirror of the
// promotion position, with its published counts.
TEST(Loader, BlackToMoveMirrorHasThePublishedCounts) {
  const int side = setup("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1");
  EXPECT_EQ(side, BLACK);
  EXPECT_EQ(inconsistency(), "");
  EXPECT_EQ(perft(side, 1), 6u);
  EXPECT_EQ(perft(side, 2), 264u);
  EXPECT_EQ(perft(side, 3), 9467u);
}

// Keys and material as a game reaching the position would have them; pieces
// at home keep their home index; rights and en passant only where they can be.
TEST(Loader, SetsTheGameStateFromTheText) {
  setup("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kkq e3 5 3");
  EXPECT_EQ(inconsistency(), "");
  EXPECT_EQ(board.h.transindex, keyfromscratch(0));
  EXPECT_EQ(board.h.boardhash, keyfromscratch(1));
  EXPECT_EQ(board.h.material[WHITE], 3900);
  EXPECT_EQ(board.h.material[BLACK], 3900);
  EXPECT_EQ(board.h.epsquare, sq("e4"));  // the pawn that advanced, as playmove keeps it
  EXPECT_EQ(board.h.castlek[WHITE], 1);
  EXPECT_EQ(board.h.castleq[WHITE], 0);
  EXPECT_EQ(board.h.castlek[BLACK], 1);
  EXPECT_EQ(board.h.castleq[BLACK], 1);
  // The halfmove clock of 5 is not stored itself; it can be read only as this difference.
  EXPECT_EQ(board.h.ply - board.h.fiftybase, 5);
  EXPECT_EQ(board.sq[sq("e1")].index, 0);
  EXPECT_EQ(board.sq[sq("h1")].index, 3);
  EXPECT_EQ(board.sq[sq("g8")].index, 7);
  EXPECT_EQ(board.sq[sq("a2")].index, 8);
  EXPECT_EQ(board.sq[sq("e4")].index, 12);  // the e-pawn keeps its file's index
  EXPECT_EQ(board.sq[sq("d4")].index, 11);
  EXPECT_TRUE(findmove(BLACK, "d4e3").has_value());  // en passant is there
  setup("4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(board.h.castlek[WHITE] + board.h.castleq[WHITE], 2);
  EXPECT_EQ(board.h.castlek[BLACK] + board.h.castleq[BLACK], 0);  // no rooks to castle with
}

TEST(Loader, RefusesWhatIsNoLegalPositionAndLeavesTheGame) {
  const struct {
    const char* fen;
    const char* why;
  } cases[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", "each side needs exactly one king"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "each side needs exactly one king"},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "each side needs exactly one king"},
      {"rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than 16 pieces of a side"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "pawn on a back rank"},
      {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on a back rank"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "the side not to move is in check"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "side to move must be w or b"},
      {"4k3/8/8/8/8/8/8/4K3", "side to move must be w or b"},
      {"4k3/8/8/8/8/8/8/4KX2 w - - 0 1", "bad piece letter"},
      {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "bad piece placement"},
      {"4k3/8/8/8/8/8/4K3 w - - 0 1", "bad piece placement"},
      {"4k3/8/8/8/8/8/8/4K3 w KX - 0 1", "bad castling rights"},
      {"4k3/8/8/8/8/8/8/4K3 w - e4 0 1", "bad en passant square"},
      {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "bad halfmove clock"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 more", "text after the move number"},
      {"", "bad piece placement"},
  };
  for (const auto& c : cases) {
    // A game in progress, which a refused string must leave exactly as it is.
    int side = setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(playline("e2a6 b4c3", &side));
    // Set to a known value, so that a write to it by a refused load would show.
    gamestate = 2;
    const Board before = board;
    int pieces[3][16], pawns[3][8];
    std::memcpy(pieces, piecetable, sizeof pieces);
    std::memcpy(pawns, pawnfield, sizeof pawns);
    const char* why = nullptr;
    // 0 is neither colour, so it shows that a refused string leaves the caller's side alone.
    int newside = 0;
    EXPECT_FALSE(loadfen(c.fen, &newside, &why)) << c.fen;
    EXPECT_STREQ(why, c.why) << c.fen;
    EXPECT_EQ(newside, 0) << c.fen;
    EXPECT_EQ(std::memcmp(&board, &before, sizeof board), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pieces, piecetable, sizeof pieces), 0) << c.fen;
    EXPECT_EQ(std::memcmp(pawns, pawnfield, sizeof pawns), 0) << c.fen;
    EXPECT_EQ(gamestate, 2) << c.fen;
  }
  int side = 0;
  // A null string is refused like any other bad one, and the reason argument may be left out.
  EXPECT_FALSE(loadfen(nullptr, &side));
}

}  // namespace
