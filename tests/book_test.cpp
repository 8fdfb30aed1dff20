// The opening book (keys, the choice by weight, the books refused, both
// protocols) and the table at the size the user sets.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture.h"
#include "frontend/book.h"
#include "frontend/options.h"
#include "quietinput.h"
#include "search/search.h"
#include "uci/uci.h"
#include "ucisession.h"

namespace {

// A move in the book's code: from and to as file and row, a promotion 1..4.
unsigned code(const char* w) {
  // Squares run from 0 to 63 as rank times eight plus file: e2 is 1 * 8 + 4 = 12 and e4 is 28.
  const unsigned from = static_cast<unsigned>((w[1] - '1') * 8 + (w[0] - 'a'));
  const unsigned to = static_cast<unsigned>((w[3] - '1') * 8 + (w[2] - 'a'));
  const char* promos = " nbrq";
  unsigned promo = 0;
  // The blank at index 0 makes a letter's index its code, so q gives 4. A move of four letters
  // ends at w[4], so the loop is skipped and promo stays 0.
  for (unsigned i = 1; i <= 4 && w[4] != '\0'; ++i)
    if (promos[i] == w[4]) promo = i;
  // For e2e4 this is 12 << 6 | 28 = 796, which fits the two bytes writebook gives a move.
  return promo << 12 | from << 6 | to;
}

// One book entry before encoding. Several rows may share a key; they are then the choices for one
// position.
struct Row {
  std::uint64_t key;
  const char* move;
  unsigned weight;
};

// Writes the rows as they stand (sorted or not) to a file of the test's own.
std::string writebook(const std::string& name, const std::vector<Row>& rows, std::size_t cut = 0) {
  std::string bytes;
  for (const Row& r : rows) {
    // Numbers go out highest byte first, whatever the byte order of the machine, so the file
    // begins with 0x46 for START.
    for (int i = 7; i >= 0; --i) bytes += static_cast<char>(r.key >> (8 * i) & 0xff);
    const unsigned m = code(r.move);
    bytes += static_cast<char>(m >> 8);
    bytes += static_cast<char>(m & 0xff);
    bytes += static_cast<char>(r.weight >> 8);
    bytes += static_cast<char>(r.weight & 0xff);
    // Four zero bytes fill the entry up to 16: eight of key, two of move, two of weight.
    for (int i = 0; i < 4; ++i) bytes += '\0';
  }
  // Drops bytes from the end to make a broken file: two rows are 32 bytes, and a cut of 3 leaves
  // 29. A cut longer than the data is ignored.
  if (cut > 0 && cut <= bytes.size()) bytes.erase(bytes.size() - cut);
  const std::string path = ::testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  // EXPECT_NE records the failure but does not return, so the null file must be kept from fwrite
  // here.
  if (f == nullptr) return path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

constexpr std::uint64_t START = 0x463b96181691fc9cull;

// Resets the game first, so positions from earlier cases don't leak in, then loads the FEN over it
// unless that is empty. Returns the side to move, which bookkey and bookmove need.
int setup(const char* fen) {
  startgame();
  int side = WHITE;
  if (*fen != '\0') {
    EXPECT_TRUE(loadfen(fen, &side)) << fen;
  }
  return side;
}

// Gives the chosen move as text, or an empty string when bookmove declines; m is read only after a
// success.
std::string bookchoice(int side) {
  Move m;
  return bookmove(side, m) ? movename(m) : "";
}

}  // namespace

TEST(Book, KeysOfThePublishedPositions) {
  const struct {
    const char* fen;
    std::uint64_t key;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cull},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ull},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ull},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ull},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ull},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ull},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ull},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ull},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ull},
  };
  for (const auto& c : cases) EXPECT_EQ(bookkey(setup(c.fen)), c.key) << c.fen;
  // The same keys along the moves played, with the rights and the en-passant
  // square as the moves leave them.
  int side = setup("");
  EXPECT_EQ(bookkey(side), START);
  // playline also moves side on. After these six half-moves White is to move, as in the FEN case
  // with the same key.
  ASSERT_TRUE(playline("e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", &side));
  EXPECT_EQ(bookkey(side), 0x00fdd303c946bdd9ull);
  side = setup("");
  ASSERT_TRUE(playline("a2a4 b7b5 h2h4 b5b4 c2c4", &side));
  EXPECT_EQ(bookkey(side), 0x3c8123ea7b067637ull);
  // Goes on from the position just reached: the pawn takes en passant on c3, then the rook's move
  // costs White the queenside right.
  ASSERT_TRUE(playline("b4c3 a1a3", &side));
  EXPECT_EQ(bookkey(side), 0x5c3f9b829b279560ull);
}

TEST(Book, ChoosesByWeightAndRepeatsUnderASeed) {
  const std::string path = writebook("weights.bin", {{START, "d2d4", 1}, {START, "e2e4", 3},
                                                      {START, "g1f3", 0}, {START + 1, "a2a3", 9}});
  ASSERT_TRUE(openbook(path.c_str()));
  ownbook = 1;
  const int side = setup("");
  // Seeds once and then joins 400 choices, so two runs can be compared as whole strings.
  auto draw = [&](unsigned seed) {
    seedrandom(seed);
    std::string seen;
    for (int i = 0; i < 400; ++i) seen += bookchoice(side) + " ";
    return seen;
  };
  const std::string first = draw(7);
  EXPECT_EQ(draw(7), first);
  EXPECT_NE(draw(8), first);
  std::map<std::string, int> count;
  // Every word ends in a blank, so the last step sets p to the size and ends the loop. A declined
  // choice would count as an empty word and spoil the count of two below.
  for (std::size_t p = 0; p < first.size(); p = first.find(' ', p) + 1)
    ++count[first.substr(p, first.find(' ', p) - p)];
  EXPECT_EQ(count.size(), 2u);  // weight 0 never, a neighbouring key never
  // With weights 3 and 1, about 300 and 100 of the 400 draws are expected; the bounds leave wide
  // room for chance.
  EXPECT_GT(count["e2e4"], 250);
  EXPECT_GT(count["d2d4"], 50);
  // A position the book does not hold, and the book switched off.
  int after = side;
  // playline changes the side it is given, so it works on a copy.
  ASSERT_TRUE(playline("e2e4", &after));
  EXPECT_EQ(bookchoice(after), "");
  ownbook = 0;
  EXPECT_EQ(bookchoice(setup("")), "");
  EXPECT_EQ(booknews(), nullptr);

  // Castling is written as the king taking its rook.
  const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const int white = setup(castles);
  const std::uint64_t wkey = bookkey(white);
  int black = white;
  // Moving the rook off a1 hands the turn to Black and leaves Black's own castling rights alone.
  ASSERT_TRUE(playline("a1b1", &black));
  const std::uint64_t bkey = bookkey(black);
  const Row w{wkey, "e1h1", 1}, b{bkey, "e8a8", 1};
  // A book must be sorted by key, and which of the two keys is smaller isn't known beforehand, so
  // the rows are ordered here.
  const std::string both = writebook("castle.bin", wkey < bkey ? std::vector<Row>{w, b} : std::vector<Row>{b, w});
  ASSERT_TRUE(openbook(both.c_str()));
  ownbook = 1;
  EXPECT_EQ(bookchoice(setup(castles)), "e1g1");
  black = setup(castles);
  ASSERT_TRUE(playline("a1b1", &black));
  EXPECT_EQ(bookchoice(black), "e8c8");
  ownbook = 0;
  // ownbook and the open book are global and outlive the test, so both are reset for the tests
  // that follow.
  openbook("");
}

TEST(Book, RefusedBooksAreToldOnceAndTheSearchPlays) {
  const struct {
    std::string path;
    std::string news;  // after "book PATH: "
  } cases[] = {
      {::testing::TempDir() + "missing.bin", "cannot be opened"},
      {writebook("empty.bin", {}), "empty"},
      {writebook("short.bin", {{START, "e2e4", 1}, {START, "d2d4", 1}}, 3),
       "29 bytes, not a whole number of 16-byte entries"},
      {writebook("unsorted.bin", {{START, "e2e4", 1}, {START - 1, "d2d4", 1}}),
       "not sorted by key (entry 1)"},
  };
  ownbook = 1;
  for (const auto& c : cases) {
    EXPECT_FALSE(openbook(c.path.c_str())) << c.path;
    const char* news = booknews();
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(std::string(news), "book " + c.path + ": " + c.news + "; the search plays");
    // booknews hands out a message once; asking again gives null until there is something new.
    EXPECT_EQ(booknews(), nullptr);
    EXPECT_FALSE(bookopen());
    EXPECT_EQ(bookchoice(setup("")), "");
  }
  // A move that is not legal: told once, for the first position that has it.
  const std::string illegal = writebook("illegal.bin", {{START, "e2e4", 1}, {START, "e2e5", 1}});
  // Opening succeeds because the file's size and order are right; the bad move shows only when its
  // position is looked up.
  ASSERT_TRUE(openbook(illegal.c_str()));
  EXPECT_EQ(booknews(), nullptr);
  // The legal e2e4 under the same key is not played either: the bad row costs the position its
  // book move.
  EXPECT_EQ(bookchoice(setup("")), "");
  const char* news = booknews();
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(std::string(news), "book " + illegal +
                                   ": move e2e5 of key 463b96181691fc9c is not legal in the "
                                   "position; the search plays");
  EXPECT_EQ(bookchoice(setup("")), "");
  EXPECT_EQ(booknews(), nullptr);
  ownbook = 0;
  openbook("");
}

// In xboard mode the same reasons come as comment lines, and each is true:
// a directory is not a file of some huge size, a pipe is not an empty book.
TEST(Book, XboardToldInCommentLinesWithTrueReasons) {
  const std::string dir = ::testing::TempDir() + "bookdir";
  mkdir(dir.c_str(), 0700);
  const std::string fifo = ::testing::TempDir() + "bookfifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string news;
  } cases[] = {
      {dir, "is a directory"},
      {fifo, "cannot be read"},  // and no wait for a writer
      {"/dev/null", "cannot be read"},
      {::testing::TempDir() + "missing.bin", "cannot be opened"},
      {writebook("empty.bin", {}), "empty"},
      {writebook("odd.bin", {{START, "e2e4", 1}}, 15), "1 bytes, not a whole number of 16-byte entries"},
  };
  for (const auto& c : cases) {
    StdoutCapture out;
    xboardoption(("Book File=" + c.path + "\n").c_str());
    EXPECT_EQ(out.text(), "# book " + c.path + ": " + c.news + "; the search plays\n") << c.path;
    EXPECT_FALSE(bookopen());
  }
  // A good book says nothing.
  StdoutCapture out;
  xboardoption(("Book File=" + writebook("good.bin", {{START, "e2e4", 1}}) + "\n").c_str());
  EXPECT_TRUE(bookopen());
  xboardoption("Book File=\n");
  EXPECT_EQ(out.text(), "");
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

// In UCI the options are OwnBook and Book File (the rest of the line, blanks
// and all); a book move is answered at once, analysis searches.
TEST(Book, UciPlaysTheBookMoveAtOnce) {
  const std::string path = writebook("with space.bin", {{START, "g1f3", 1}});
  const std::string set = "setoption name Book File value " + path;
  // Naming a file isn't enough: OwnBook is still off, so the search answers.
  EXPECT_EQ(ucisession({set, "position startpos", "go wtime 1000 btime 1000"}).find("book"),
            std::string::npos);
  // The blanks after the path must be dropped while the one inside it is kept.
  const std::string out = ucisession({"setoption name OwnBook value true", set + "  ",
                                      "position startpos", "go wtime 1000 btime 1000"});
  // The whole output is compared, so a single line from a search would fail the test.
  EXPECT_EQ(out, "info string book move g1f3\nbestmove g1f3\n");
  // The book is still on from the session before, but its g1f3 is outside searchmoves, so a search
  // must answer.
  const std::string restricted = ucisession({"position startpos", "go depth 2 searchmoves d2d4"});
  EXPECT_EQ(restricted.find("book"), std::string::npos);
  EXPECT_NE(restricted.find("bestmove d2d4"), std::string::npos);
  EXPECT_EQ(ucisession({"setoption name Book File value " + path + ".gone"}),
            "info string book " + path + ".gone: cannot be opened; the search plays\n");
  EXPECT_EQ(ucisession({"setoption name Book File value <empty>", "setoption name OwnBook value false"}), "");
  EXPECT_FALSE(bookopen());
  EXPECT_EQ(ownbook, 0);
}

// ---- the table's size -------------------------------------------------------------------

TEST(Hash, SizesSetReportedAndTheDefaultKept) {
  const DocumentedMove before = documentedmove("", "e2e4 e7e5", 5);
  const struct {
    int mb;
    std::uint32_t count;
  } sizes[] = {{1, static_cast<std::uint32_t>((1u << 20) / sizeof(TransBucket) * BUCKETCELLS)},
               {256, static_cast<std::uint32_t>((256u << 20) / sizeof(TransBucket) * BUCKETCELLS)},
               {DEFAULTHASHMB + 1, static_cast<std::uint32_t>((static_cast<std::size_t>(DEFAULTHASHMB + 1) << 20) / sizeof(TransBucket) * BUCKETCELLS)},
               {DEFAULTHASHMB, TRANSSIZE}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.mb);
    EXPECT_EQ(ucisession({"setoption name Hash value " + std::to_string(s.mb)}), "");
    EXPECT_EQ(transmb(), s.mb);
    EXPECT_EQ(transcount, s.count);
    EXPECT_EQ(transarea == nullptr, s.mb == DEFAULTHASHMB);
    EXPECT_EQ(transfull(), 0);
    const std::string out = ucisession({"position startpos moves e2e4 e7e5", "go depth 5"});
    EXPECT_NE(out.find("bestmove "), std::string::npos);
    // A depth-5 search fills too few of 256 MB's cells for a sample of 1000.
    const int full = transfull();
    if (s.mb < 256) {
      EXPECT_GT(full, 0);
    }
    EXPECT_LE(full, 1000);
    EXPECT_EQ(ucisession({"setoption name Clear Hash"}), "");
    EXPECT_EQ(transfull(), 0);
  }
  // Back at the default size the search is the documented one.
  const DocumentedMove after = documentedmove("", "e2e4 e7e5", 5);
  EXPECT_EQ(after.nodes, before.nodes);
  EXPECT_EQ(after.best, before.best);

  const std::string range = "info string error: option Hash takes a number from 1 to " +
                            std::to_string(MAXHASHMB) + "\n";
  EXPECT_EQ(ucisession({"setoption name Hash value 0"}), range);
  EXPECT_EQ(ucisession({"setoption name Hash value " + std::to_string(MAXHASHMB + 1)}), range);
  EXPECT_EQ(transmb(), DEFAULTHASHMB);
  // xboard's memory goes the same way, brought into the range.
  EXPECT_TRUE(sethash(0));
  EXPECT_EQ(transmb(), 1);
  EXPECT_TRUE(sethash(DEFAULTHASHMB));
  EXPECT_EQ(transarea, nullptr);
}

#if defined(__linux__)
// KiB of this process in memory now.
long residentkb() {
  long kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char row[256];
    while (std::fgets(row, sizeof row, f) != nullptr)
      if (std::sscanf(row, "VmRSS: %ld", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

// The table is in memory when the option is answered, not at the first
// search; the same size again is no new table.
TEST(Hash, ATableSetIsInMemoryBeforeTheReply) {
  const long before = residentkb();
  EXPECT_EQ(ucisession({"setoption name Hash value 64"}), "");
  const long after = residentkb();
  EXPECT_GE(after - before, 63L << 10);
  TransBucket* const area = transarea;
  EXPECT_EQ(ucisession({"setoption name Hash value 64"}), "");
  EXPECT_EQ(transarea, area);
  EXPECT_EQ(ucisession({"setoption name Hash value " + std::to_string(DEFAULTHASHMB)}), "");
  // Given back; the default table, cleared, is in memory in its place.
  EXPECT_LT(residentkb(), after - (64L - DEFAULTHASHMB - 4) * (1L << 10));
}
#endif

#if !defined(__SANITIZE_ADDRESS__)
// Memory the system will not give: the table stays as it was.
TEST(Hash, ASizeThatCannotBeHadKeepsTheTable) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  ASSERT_GT(pages, 0);
  ASSERT_EQ(ucisession({"setoption name Hash value 2"}), "");
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const std::string out = ucisession({"setoption name Hash value 1000"});
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(out, "info string error: no room for a table of 1000 MB: it stays 2 MB\n");
  EXPECT_EQ(transmb(), 2);
  EXPECT_EQ(ucisession({"setoption name Hash value " + std::to_string(DEFAULTHASHMB)}), "");
  EXPECT_EQ(transarea, nullptr);
}
#endif
