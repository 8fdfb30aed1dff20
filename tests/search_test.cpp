// Search: the transposition table, the alpha-beta node with its quiescence,
// draw tests, table use and history, and the root with its windows, clock,
// output and resignation. The bench signature pins the whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchcore.h"
#include "board/board.h"
#include "capture.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/reply.h"
#include "search/search.h"

namespace {

// Fixed so that the hash keys, scores and node counts come out the same on every run; the exact
// numbers expected in these tests depend on it.
constexpr unsigned SEED = 20261222;
// Twice the mate score of 10000, so a window from -WIDE to WIDE leaves mate scores strictly inside
// it.
constexpr int WIDE = 20000;

// Squares are numbered 16 to a rank, so "e4" gives 4 + 16 * 3 = 52. Only two characters are read,
// which lets callers pass text + 2 to get the target square of "e2e4".
int sq(const char* name) { return (name[0] - 'a') + 16 * (name[1] - '1'); }

std::time_t fakenow;
std::time_t fakestep;
// Returns the time before the step is added: from 1000 with step 1 the readings are 1000, 1001,
// 1002. With step 0 the clock stands still however often it is read.
std::time_t fakeclock(std::time_t* t) {
  const std::time_t v = fakenow;
  fakenow += fakestep;
  if (t) *t = v;
  return v;
}

// The field last is the index of the final move, not a count: -1 means no moves, and callers use
// last + 1 for the number of moves.
MoveList legalmoves(int side) {
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  return list;
}

// Matches on the two squares alone, so of several promotions on the same squares the first
// generated is returned. A missing move is recorded as a failure and gives emptymove, and the
// calling test goes on.
Move findmove(int side, const char* text) {
  const MoveList list = legalmoves(side);
  for (int i = 0; i <= list.last; ++i)
    if (list.moves[i].from == sq(text) && list.moves[i].to == sq(text + 2)) return list.moves[i];
  ADD_FAILURE() << "no legal move " << text;
  return emptymove;
}

// Compares every field but the score, so a move the search has rescored still matches its
// generated twin.
bool islegal(int side, const Move& m) {
  const MoveList list = legalmoves(side);
  for (int i = 0; i <= list.last; ++i) {
    const Move& l = list.moves[i];
    if (l.piece == m.piece && l.pindex == m.pindex && l.from == m.from && l.to == m.to &&
        l.captured == m.captured && l.cindex == m.cindex && l.special == m.special)
      return true;
  }
  return false;
}

// Gives the four characters of the squares only; a promotion piece has to be added by the caller.
std::string movetext(const Move& m) {
  return {static_cast<char>('a' + file(m.from)), static_cast<char>('1' + rank(m.from)),
          static_cast<char>('a' + file(m.to)), static_cast<char>('1' + rank(m.to))};
}

// An empty move list alone could be stalemate, so the king, held at index 0 of the piece table,
// must also be in check.
bool checkmated(int side) {
  return legalmoves(side).last < 0 && incheck(side, piecetable[side][0]);
}

// Some move of side mates at once.
bool matesinone(int side) {
  const MoveList list = legalmoves(side);
  bool found = false;
  for (int i = 0; i <= list.last && !found; ++i) {
    // The header is copied before the move and put back after unplaymove, so ply, hash keys and
    // material are exactly as before, whatever unplaymove leaves in them. The other helpers and
    // tests that try moves follow the same order.
    const Header saved = board.h;
    playmove(side, list.moves[i]);
    found = checkmated(opponent[side]);
    unplaymove(side, list.moves[i]);
    board.h = saved;
  }
  return found;
}

// After side's move m, every reply allows a mate in one.
bool forcesmateintwo(int side, const Move& m) {
  const Header saved = board.h;
  playmove(side, m);
  const int opp = opponent[side];
  const MoveList replies = legalmoves(opp);
  // Starts false when there is no reply, so a move that mates or stalemates at once does not count
  // as a mate in two. The loop stops at the first reply that escapes.
  bool forced = replies.last >= 0;
  for (int i = 0; i <= replies.last && forced; ++i) {
    const Header before = board.h;
    playmove(opp, replies.moves[i]);
    forced = matesinone(side);
    unplaymove(opp, replies.moves[i]);
    board.h = before;
  }
  unplaymove(side, m);
  board.h = saved;
  return forced;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clocksource = std::time;
    disppv = 0;
    do_resign = 0;
    resigncounter = 0;
    end_game = 0;
    et = 0;
    etms = 0;
    setmovelimit(DEFAULTMAXTIME);
    running = SearchRequest{};  // what a search called directly reads: no limit
    maxdepth = 4;
  }
  void TearDown() override {
    clocksource = std::time;
    msclocksource = realms;
  }
  // The steady clock showing the fake clock's seconds, reading it moving nothing.
  static std::int64_t fakems() { return static_cast<std::int64_t>(fakenow) * 1000; }
  std::int64_t (*const realms)() = msclocksource;

  // A new game on the position ("" for the initial one), seeded, table cleared.
  int newgame(const char* fen = "", const char* moves = "") {
    // Seeding comes before anything else so that whatever the later steps draw is the same in
    // every new game.
    seedrandom(SEED);
    cleartrans();
    drawkeys();
    initboard();
    initsquaretable();
    initattacktab();
    std::memset(sv, 0, sizeof sv);
    int side = WHITE;
    if (*fen != '\0') {
      EXPECT_TRUE(loadfen(fen, &side)) << fen;
    } else {
      // The initial position does not go through loadfen, so its header is entered as row 0 of the
      // history here.
      flaglist[0] = board.h;
    }
    // playline moves side on with each ply, so the value returned is the side to move after the
    // line: White to start and seven plies give Black.
    EXPECT_TRUE(playline(moves, &side)) << moves;
    gamestate = 0;
    player = compplayer = side;
    // Cleared after the moves have been played, so a test counts only the work of its own search.
    nodes = transhits = transadds = 0;
    timeleft = 1;
    return side;
  }
};

// ---- transposition table ---------------------------------------------------------

TEST_F(SearchTest, StoreMovesBoundsByOnePoint) {
  newgame();
  // With window 10 to 20 a score of 9 is at or below alpha: flag 1, an upper bound, stored one
  // higher as 10. A score of 20 is at or above beta: flag 2, a lower bound, stored one lower as
  // 19. Scores strictly between, such as 11, are exact: flag 0, stored unchanged.
  const struct { int score, alpha, beta, flag, stored; } cases[] = {
      {9, 10, 20, 1, 10},      {10, 10, 20, 1, 11},     {15, 10, 20, 0, 15},
      {20, 10, 20, 2, 19},     {25, 10, 20, 2, 24},     {11, 10, 20, 0, 11},
      {10000, -100, 100, 2, 9999}, {-10000, -100, 100, 1, -9999},
  };
  std::int64_t adds = 0;
  for (const auto& c : cases) {
    // All cases use the same position, depth and side, so each store must replace the entry of the
    // case before it for the probe to see the new values.
    transstore(c.score, c.alpha, c.beta, 2, WHITE);
    EXPECT_EQ(transadds, ++adds);
    int s = 0, f = -1;
    ASSERT_TRUE(transprobe(2, WHITE, s, f)) << c.score;
    EXPECT_EQ(f, c.flag) << c.score;
    EXPECT_EQ(s, c.stored) << c.score;
  }
  EXPECT_EQ(transhits, adds);
}

TEST_F(SearchTest, ProbeNeedsDepthSideAndBothKeys) {
  newgame();
  // An entry searched to depth 3 answers requests for 3 or less, negative depths included, but not
  // for 4.
  transstore(15, 10, 20, 3, WHITE);
  int s, f;
  for (int depth : {3, 2, 1, 0, -1, -30}) EXPECT_TRUE(transprobe(depth, WHITE, s, f)) << depth;
  EXPECT_FALSE(transprobe(4, WHITE, s, f));
  for (int depth : {3, 0, -30}) EXPECT_FALSE(transprobe(depth, BLACK, s, f)) << depth;
  // The six successful probes of the first loop; the misses are not counted as hits.
  EXPECT_EQ(transhits, 6);

  // Same index, other confirmation key: a miss, and its store takes the slot.
  const int hash = board.h.boardhash;
  // Only the confirmation key changes while the index stays, which imitates two positions that
  // fall on one slot. The remainder keeps the key within its range.
  board.h.boardhash = (hash + 1) % KEYRANGE;
  EXPECT_FALSE(transprobe(0, WHITE, s, f));
  transstore(-40, 10, 20, 3, WHITE);
  EXPECT_TRUE(transprobe(3, WHITE, s, f));
  // The score -40 lies below alpha 10, so it went in as an upper bound, one point higher.
  EXPECT_EQ(s, -39);
  board.h.boardhash = hash;
  // The slot holds a single entry, so with the first key back the earlier position is no longer
  // found.
  EXPECT_FALSE(transprobe(0, WHITE, s, f));

  // Another placement with both keys equal shares the entry.
  board.h.boardhash = (hash + 1) % KEYRANGE;
  // Changes the material without touching either key, so the hit below shows that nothing but the
  // keys, depth and side is compared.
  board.h.material[WHITE] -= 300;
  EXPECT_TRUE(transprobe(3, WHITE, s, f));
}

TEST_F(SearchTest, ClearingForgetsEveryStoredEntry) {
  newgame();
  maxdepth = 3;
  updatesquaretable();
  // A real search fills the table; the helper below then looks for what it left behind.
  firstlevel(WHITE);

  // The positions two plies from the root, probed for both movers.
  const auto hits = [] {
    int found = 0, s, f;
    const MoveList first = legalmoves(WHITE);
    for (int i = 0; i <= first.last; ++i) {
      const Header a = board.h;
      playmove(WHITE, first.moves[i]);
      // Depth -99 is below any depth the search stores, so a miss cannot come from the depth. The
      // side given is the one that has just moved into the position, as it is for search.
      found += transprobe(-99, WHITE, s, f);
      const MoveList second = legalmoves(BLACK);
      for (int j = 0; j <= second.last; ++j) {
        const Header b = board.h;
        playmove(BLACK, second.moves[j]);
        found += transprobe(-99, BLACK, s, f);
        unplaymove(BLACK, second.moves[j]);
        board.h = b;
      }
      unplaymove(WHITE, first.moves[i]);
      board.h = a;
    }
    return found;
  };
  EXPECT_GT(hits(), 0);
  cleartrans();
  EXPECT_EQ(hits(), 0);
}

TEST_F(SearchTest, ClearingKeepsWorkingAcrossManyClears) {
  newgame();
  int s, f;
  // An entry stored before all the clears, at an index of its own.
  const int root = board.h.transindex;
  transstore(15, 10, 20, 50, WHITE);
  for (int i = 0; i < 2600; ++i) {
    // Offsets 1 to 7 from the root index keep the new entries off the slot of the old one, so only
    // a clear can make that one disappear.
    board.h.transindex = (root + 1 + i % 7) % KEYRANGE;
    transstore(15, 10, 20, 5, BLACK);
    ASSERT_TRUE(transprobe(5, BLACK, s, f)) << "clear " << i;
    cleartrans();
    ASSERT_FALSE(transprobe(-99, BLACK, s, f)) << "clear " << i;
    board.h.transindex = root;
    // The old slot is never overwritten. A table that clears by changing a mark, not by wiping
    // entries, would bring this entry back if the mark returned to its earlier value, which the
    // many rounds are there to catch.
    ASSERT_FALSE(transprobe(-99, WHITE, s, f)) << "clear " << i;
  }
}

// A table of another size keeps four cells a bucket: a new position takes
// the cell of least worth (an older search's first, then the shallowest),
// its own position's cell is rewritten in place whatever its depth, and the
// other colour's entry is a position of its own.
TEST_F(SearchTest, BucketsReplaceByDepthAndAge) {
  newgame();
  ASSERT_TRUE(resizetrans(1));
  const int k0 = board.h.transindex;
  const TransBucket* target = transbucket(transmix(k0, 0));
  std::vector<int> same;  // second keys whose position shares that bucket
  for (int k1 = 1; k1 < KEYRANGE && same.size() < 6; ++k1)
    if (transbucket(transmix(k0, k1)) == target) same.push_back(k1);
  ASSERT_EQ(same.size(), 6U);
  int s, f;
  const auto store = [&](int k1, int depth, int score, int side = WHITE) {
    board.h.boardhash = k1;
    transstore(score, -1000, 1000, depth, side);
  };
  const auto depthof = [&](int k1, int side = WHITE) {
    board.h.boardhash = k1;
    for (int d = 63; d >= -64; --d)
      if (transprobe(d, side, s, f)) return d;
    return -100;  // not there
  };
  const int a = same[0], b = same[1], c = same[2], d = same[3], e = same[4], g = same[5];
  store(a, 5, 11);
  store(b, 2, 12);
  store(c, 7, 13);
  store(d, 3, 14);
  EXPECT_EQ(depthof(a), 5);
  EXPECT_EQ(s, 11);
  EXPECT_EQ(depthof(b), 2);
  EXPECT_EQ(depthof(c), 7);
  EXPECT_EQ(depthof(d), 3);
  store(e, 4, 15);  // the shallowest goes
  EXPECT_EQ(depthof(b), -100);
  EXPECT_EQ(depthof(e), 4);
  store(a, 1, -16);  // its own cell, shallower or not
  EXPECT_EQ(depthof(a), 1);
  EXPECT_EQ(s, -16);
  EXPECT_EQ(depthof(c), 7);
  agetrans();  // a new search: each search since counts 8 plies of depth
  store(g, 1, 17);  // a: 1 - 8, below e 4 - 8, c 7 - 8, d 3 - 8
  EXPECT_EQ(depthof(a), -100);
  EXPECT_EQ(depthof(g), 1);
  agetrans();
  store(b, 0, 18);  // d: 3 - 16, below e 4 - 16, c 7 - 16, g 1 - 8
  EXPECT_EQ(depthof(d), -100);
  EXPECT_EQ(depthof(g), 1);
  EXPECT_EQ(depthof(b), 0);
  store(b, 6, 19, BLACK);  // the other colour's position: e (4 - 16) goes
  EXPECT_EQ(depthof(b, BLACK), 6);
  EXPECT_EQ(depthof(b), 0);
  EXPECT_EQ(depthof(e), -100);
  EXPECT_EQ(depthof(c), 7);
  cleartrans();
  for (int k1 : same) EXPECT_EQ(depthof(k1), -100);
  EXPECT_EQ(transfull(), 0);
  ASSERT_TRUE(resizetrans(DEFAULTHASHMB));
}

TEST_F(SearchTest, NewGameTablesSeedFromTheClockAndClearTheTable) {
  newgame();
  transstore(15, 10, 20, 3, WHITE);
  fakenow = 424242;
  fakestep = 0;
  clocksource = fakeclock;
  inithash();
  // Repeats the seed inithash should have taken from the clock; the first number drawn must then
  // be the one the first key was made from.
  seedrandom(424242);
  EXPECT_EQ(transtindex[0][0][0], drawrandom() % 32768);
  int s, f;
  EXPECT_FALSE(transprobe(-99, WHITE, s, f));
}

// ---- the alpha-beta node --------------------------------------------------------

TEST_F(SearchTest, MateStalemateAndTheCheckExtension) {
  const struct { const char* fen; int depth; int expected; } cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1, -10000},  // mated
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 0, -10000},  // extended at depth 0
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1, 0},       // stalemate
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0},
  };
  for (const auto& c : cases) {
    const int side = newgame(c.fen);
    PvLine line;
    // A leftover count, to show that a node without legal moves resets the line to empty.
    line.count = 7;
    // The first argument is the side that has just moved, hence opponent[side]. The score is from
    // the view of the side to move, so being mated gives -10000.
    EXPECT_EQ(search(opponent[side], c.depth, -WIDE, WIDE, line), c.expected) << c.fen;
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(nodes, 0) << "no static evaluation";
  }
}

TEST_F(SearchTest, BelowDepthZeroNoMateIsSeen) {
  const int side = newgame("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  const Header saved = board.h;
  // The same seed is set before the direct evaluation and before the search, so any random part of
  // the evaluation is equal in both and the scores can be compared exactly.
  seedrandom(5);
  const int v = evalposition(side);
  board.h = saved;
  seedrandom(5);
  PvLine line;
  EXPECT_EQ(search(opponent[side], -1, -WIDE, WIDE, line), v);
  EXPECT_GT(v, -10000);
  // The counter counts evaluations made by the search; the direct call above does not add to it.
  // One node means the mated side was simply evaluated, as a check is not extended below depth 0.
  EXPECT_EQ(nodes, 1);
}

TEST_F(SearchTest, EmptyWindowStopsTheProgram) {
  newgame();
  PvLine line;
  // The death test runs the call in a child process, so the abort does not end the other tests. An
  // empty pattern accepts any message; what counts is that alpha must be less than beta.
  EXPECT_DEATH(search(BLACK, 1, 5, 5, line), "");
  EXPECT_DEATH(search(BLACK, 1, 6, 5, line), "");
}

TEST_F(SearchTest, HistoryIncrementIsFixedBeforeTheExtension) {
  // Black in check with the single evasion Kh7.
  for (int depth : {0, 1, 2}) {
    const int side = newgame("R6k/8/5K2/8/8/8/8/8 b - - 0 1");
    PvLine line;
    search(opponent[side], depth, -WIDE, WIDE, line);
    // At depth 0 the check extends the search by a ply, yet the evasion earns 1 << 0 = 1. Taking
    // the increment after the extension would give 2.
    EXPECT_EQ(movehist[histindex(sq("h8"), sq("h7"))], 1u << depth) << "depth " << depth;
    EXPECT_GT(nodes, 0);
  }
}

TEST_F(SearchTest, CutoffWithThreePliesToGoEarnsSixteen) {
  const int side = newgame("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  const Move first = legalmoves(side).moves[0];
  PvLine line;
  // Beta is -9000 and White is a queen up, so the first move tried already reaches beta and no
  // second move is looked at.
  EXPECT_GE(search(opponent[side], 3, -WIDE, -9000, line), -9000);
  // The value is 16, where 1 << 3 would give only 8.
  EXPECT_EQ(movehist[histindex(first.from, first.to)], 16u);
  ASSERT_GE(line.count, 1);
  // A line is kept deepest move first, so the move of this node is at line.moves[line.count], not
  // at index 1.
  EXPECT_EQ(line.moves[line.count].from, first.from);
  EXPECT_EQ(line.moves[line.count].to, first.to);
}

TEST_F(SearchTest, QuiescenceCaptureEarnsOne) {
  const int side = newgame("4k3/8/8/8/8/8/r7/Q3K3 w - - 0 1");
  PvLine line;
  search(opponent[side], 0, -WIDE, WIDE, line);
  EXPECT_EQ(movehist[histindex(sq("a1"), sq("a2"))], 1u);
  ASSERT_EQ(line.count, 1);
  EXPECT_EQ(line.moves[1].to, sq("a2"));
}

TEST_F(SearchTest, StandPat) {
  // White can win a rook; whether the capture is tried depends on the window
  // and on whether this move's own time (ms since it began) reached its limit
  // (ms). The last turn's time (the opponent's thinking) counts for nothing.
  const struct { std::int64_t etms, ownms, limitms; int alpha, beta; bool captures; } cases[] = {
      {0, 0, NOLIMITMS, -WIDE, WIDE, true},
      {3000, 3000, 3000, -WIDE, WIDE, false},
      {0, 4000, 3000, -WIDE, WIDE, false},
      {4000, 0, 3000, -WIDE, WIDE, true},    // the opponent thought longer than our limit
      {90000, 2999, 3000, -WIDE, WIDE, true},
      {1, 0, 0, -WIDE, WIDE, false},         // no time at all: from the start
      {400, 400, 500, -WIDE, WIDE, true},    // a limit under a second still resolves captures
      {1000, 1000, 1000, -WIDE, WIDE, false},
      {0, 0, NOLIMITMS, -WIDE, -WIDE + 1, false},  // evaluation at or above beta
      {3000, 3000, 3000, WIDE - 1, WIDE, true},    // evaluation not above alpha
  };
  for (const auto& c : cases) {
    const int side = newgame("4k3/8/8/8/8/8/r7/Q3K3 w - - 0 1");
    etms = c.etms;  // the last turn, as the game loop leaves it: not read
    running.movetime = c.limitms;
    movestartms = 5000000 - c.ownms;
    checkmovetime(5000000);
    const Header saved = board.h;
    seedrandom(9);
    const int v = evalposition(side);
    board.h = saved;
    seedrandom(9);
    PvLine line;
    line.count = 3;
    const int r = search(opponent[side], 0, c.alpha, c.beta, line);
    if (c.captures) {
      EXPECT_GT(nodes, 1) << c.etms << " " << c.ownms << " " << c.limitms << " " << c.alpha;
    } else {
      EXPECT_EQ(nodes, 1) << c.etms << " " << c.ownms << " " << c.limitms << " " << c.alpha;
      EXPECT_EQ(r, v);
      EXPECT_EQ(line.count, 0);
    }
  }
  movetimeup = false;
}

TEST_F(SearchTest, FiftyMoveRuleDrawsWithoutASearch) {
  // Neither side has a pawn and White has nothing to take, so each White move adds one to the
  // count: 98 becomes 99 and play goes on, 99 becomes 100 and every move is a draw.
  for (int halfmoves : {98, 99}) {
    const std::string fen = "4k3/8/8/8/8/8/8/3QK3 w - - " + std::to_string(halfmoves) + " 1";
    const int side = newgame(fen.c_str());
    PvLine line;
    const int v = search(opponent[side], 1, -WIDE, WIDE, line);
    if (halfmoves == 98) {
      EXPECT_GT(v, 500);
      EXPECT_GT(transadds, 0);
    } else {
      EXPECT_EQ(v, 0);
      // No evaluations, stores or hits: the draw test comes before both the table and the child
      // search.
      EXPECT_EQ(nodes, 0);
      EXPECT_EQ(transadds, 0);
      EXPECT_EQ(transhits, 0);
    }
  }
}

TEST_F(SearchTest, RepetitionDrawsWithoutASearch) {
  // Kings shuffle; Black's Kb8-a8 brings back the start for the third time.
  const char* fen = "k7/8/8/8/8/7Q/8/4K3 w - - 0 1";
  int side = newgame(fen, "e1d1 a8b8 d1e1 b8a8 e1d1 a8b8 d1e1");
  ASSERT_EQ(side, BLACK);
  PvLine line;
  EXPECT_EQ(search(WHITE, 2, -WIDE, WIDE, line), 0);
  // A move that draws by rule still goes into the line, although no child was searched for it.
  ASSERT_GE(line.count, 1);
  EXPECT_EQ(line.moves[line.count].from, sq("b8"));
  EXPECT_EQ(line.moves[line.count].to, sq("a8"));

  // The same placement without that history is simply lost.
  side = newgame("1k6/8/8/8/8/7Q/8/4K3 b - - 0 1");
  // With the history gone the same king move no longer repeats anything, so Black's best score is
  // that of being a queen down.
  EXPECT_LT(search(WHITE, 2, -WIDE, WIDE, line), -500);
}

// The stored entry for the position after Black's only move Kh8-h7.
struct EntryCase {
  const char* name;
  // Flag 0 is exact, 1 an upper bound, 2 a lower bound. The value is the one that must be in the
  // table after the one-point shift, and side is the side that moved into the position.
  int flag, stored, depth, side;
  bool searched;
  int result;   // when not searched
  int reflag;   // flag of the entry after the search, when searched
};

TEST_F(SearchTest, TableEntriesSettleOrNarrowTheMove) {
  const EntryCase cases[] = {
      {"exact", 0, 37, 1, BLACK, false, 37, 0},
      {"lower bound at or above beta", 2, 1500, 1, BLACK, false, 1500, 0},
      {"upper bound at or below alpha", 1, -1500, 1, BLACK, false, -1500, 0},
      // Raises alpha to 50, so the real score, below it, is stored as an upper bound.
      {"lower bound inside", 2, 50, 1, BLACK, true, 0, 1},
      {"upper bound inside", 1, 50, 1, BLACK, true, 0, 0},
      // Narrows the child's window to -150; the store still uses the node's beta.
      {"upper bound below the score", 1, -150, 1, BLACK, true, 0, 0},
      {"too shallow", 0, 37, 0, BLACK, true, 0, 0},
      {"other mover", 0, 37, 1, WHITE, true, 0, 0},
  };
  for (const EntryCase& c : cases) {
    const int side = newgame("7k/5K2/8/6P1/8/8/8/8 b - - 0 1");
    // An index of 0 means exactly one legal move, so the result, the line and the counters all
    // come from that move.
    ASSERT_EQ(legalmoves(side).last, 0);
    const Move only = findmove(side, "h8h7");
    const Header saved = board.h;
    playmove(side, only);
    // Each call picks a score and window that transstore turns into the wanted entry. For an upper
    // bound of -1500 it passes score and alpha -1501, which is stored as -1500; for a lower bound
    // of 1500 it passes score and beta 1501.
    if (c.flag == 0) transstore(c.stored, c.stored - 1, c.stored + 1, c.depth, c.side);
    if (c.flag == 1) transstore(c.stored - 1, c.stored - 1, WIDE, c.depth, c.side);
    if (c.flag == 2) transstore(c.stored + 1, -WIDE, c.stored + 1, c.depth, c.side);
    unplaymove(side, only);
    board.h = saved;
    // The counters now start at zero, without the store that prepared the entry.
    transadds = transhits = 0;

    PvLine line;
    const int v = search(opponent[side], 1, -1000, 1000, line);
    // Every usable entry counts, whether it settles the move or not.
    EXPECT_EQ(transhits, c.depth >= 1 && c.side == BLACK ? 1 : 0) << c.name;
    ASSERT_EQ(line.count, 1) << c.name;
    EXPECT_EQ(line.moves[1].to, sq("h7")) << c.name;
    if (!c.searched) {
      EXPECT_EQ(v, c.result) << c.name;
      EXPECT_EQ(nodes, 0) << c.name;
      EXPECT_EQ(transadds, 0) << c.name;
      continue;
    }
    EXPECT_GT(nodes, 0) << c.name;
    // The replies are searched in quiescence, which stores nothing, so the single store is that of
    // the king move.
    EXPECT_EQ(transadds, 1) << c.name;
    EXPECT_LT(v, 0) << c.name << ": a pawn down";
    playmove(side, only);
    int s, f;
    ASSERT_TRUE(transprobe(1, BLACK, s, f)) << c.name;
    EXPECT_EQ(f, c.reflag) << c.name;
    // Where alpha was raised to 50 the true score is below it and is stored as an upper bound, so
    // the table holds v + 1. In the other cases it holds v itself.
    EXPECT_EQ(s, c.reflag == 1 ? v + 1 : v) << c.name;
    unplaymove(side, only);
    board.h = saved;
  }
}

TEST_F(SearchTest, NodeWhoseMovesAllLoseLeavesTheLine) {
  // Kb8, g6 and g5 all run into Rh8 mate.
  const int side = newgame("k7/6p1/1K6/8/8/8/8/7R b - - 0 1");
  PvLine line;
  line.count = 5;
  EXPECT_EQ(search(opponent[side], 2, -WIDE, WIDE, line), -10000);
  // Unlike a node with no legal moves, which empties the line, this one leaves the caller's count
  // alone, because no move scores better than being mated.
  EXPECT_EQ(line.count, 5);
}

TEST_F(SearchTest, DeepestPlyIsALeaf) {
  const int side = newgame("4k3/8/8/8/8/8/r7/Q3K3 w - - 0 1");
  // Both fields move together, so the jump adds nothing to the distance between them and the
  // fifty-move count does not grow.
  board.h.ply = board.h.fiftybase = HISTORYROWS - 1;
  const Header saved = board.h;
  seedrandom(3);
  const int v = evalposition(side);
  board.h = saved;
  seedrandom(3);
  PvLine line;
  line.count = 4;
  EXPECT_EQ(search(opponent[side], 3, -WIDE, WIDE, line), v);
  EXPECT_EQ(line.count, 0);
  // Depth 3 was asked for, but no history row is left for another ply, so the node is evaluated
  // once and no move is made, not even the winning capture.
  EXPECT_EQ(nodes, 1);

  // One ply above it every move ends in such a leaf.
  board.h.ply = board.h.fiftybase = HISTORYROWS - 2;
  nodes = 0;
  search(opponent[side], 3, -WIDE, WIDE, line);
  // One evaluation for each legal move: the captures are not followed further either.
  EXPECT_EQ(nodes, legalmoves(side).last + 1);
}

TEST(PvLineTest, FullLineDropsItsDeepestMove) {
  PvLine child, line;
  // Tags each test move with k as its from square, so its place in the line can be read back.
  const auto mv = [](int k) { return Move{1, 8, k, k + 16, 0, -1, 0, k}; };
  child.count = 3;
  for (int i = 1; i <= 3; ++i) child.moves[i] = mv(i);
  extendline(line, child, mv(99));
  ASSERT_EQ(line.count, 4);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(line.moves[i].from, i);
  EXPECT_EQ(line.moves[4].from, 99);

  child.count = PVSLOTS - 1;
  for (int i = 1; i < PVSLOTS; ++i) child.moves[i] = mv(i);
  extendline(line, child, mv(999));
  ASSERT_EQ(line.count, PVSLOTS - 1);
  // Slot 0 is unused, so a line holds PVSLOTS - 1 moves. The child is already full: its move 1,
  // the deepest, is dropped, the rest shift down by one, and the new move takes the last slot.
  EXPECT_EQ(line.moves[1].from, 2);
  EXPECT_EQ(line.moves[PVSLOTS - 2].from, PVSLOTS - 1);
  EXPECT_EQ(line.moves[PVSLOTS - 1].from, 999);
}

TEST_F(SearchTest, CapturesOnly) {
  const struct {
    const char* fen;
    const char* favoured;  // given a history value before generating
    std::vector<std::string> expected;
  } cases[] = {
      // Both diagonals promote, the rook (higher victim) first, N B R Q each.
      {"r1b1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "",
       {"b7a8n", "b7a8b", "b7a8r", "b7a8q", "b7c8n", "b7c8b", "b7c8r", "b7c8q"}},
      // The own king takes what it may, first as the piece of index 0; in
      // double check nothing else is legal.
      {"8/8/8/8/8/k7/3q4/3QK3 w - - 0 1", "", {"e1d2", "d1d2"}},
      {"8/8/8/8/8/k7/3q4/3QK3 w - - 0 1", "d1d2", {"d1d2", "e1d2"}},
      {"8/8/8/8/8/k7/2nq4/3QK3 w - - 0 1", "", {"e1d2"}},
      // The victim's type comes before the history.
      {"k7/8/8/8/n2r4/8/8/3Q3K w - - 0 1", "d1a4", {"d1d4", "d1a4"}},
      // En passant.
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "", {"d5e6"}},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", {}},
  };
  for (const auto& c : cases) {
    const int side = newgame(c.fen);
    // Set after newgame and before generating, as the order of captures with equal victims depends
    // on this value: 5 for Qxd2 puts it ahead of the king's capture.
    if (*c.favoured != '\0') movehist[histindex(sq(c.favoured), sq(c.favoured + 2))] = 5;
    MoveList list;
    list.last = -1;
    gencaptures(side, list);
    std::vector<std::string> got;
    for (int i = 0; i <= list.last; ++i) {
      const Move& m = list.moves[i];
      std::string s = movetext(m);
      // Values 2 to 5 of special pick n, b, r and q. En passant must stay without a letter, as the
      // expected text "d5e6" shows.
      if (m.special > 1) s += "pnbrq"[m.special - 1];
      got.push_back(s);
      EXPECT_TRUE(islegal(side, m)) << s;
      EXPECT_GT(m.captured, 0) << s;
    }
    // Compares the order as well as the contents, since the search tries captures in this order.
    EXPECT_EQ(got, c.expected) << c.fen;
  }
}

// ---- the root ---------------------------------------------------------------------

struct SearchLine {
  int d, best, elapsed;
  long long nodes;
};

struct RootRun {
  bool moved;
  std::vector<SearchLine> lines;
  std::string lastroot;  // first move of the last line's variation
  // Stays -1 if no exit line is printed, as when disppv is off.
  int exitdepth = -1, exitcount = -1;
  std::string text;
};

RootRun runroot(int side) {
  RootRun r;
  {
    StdoutCapture out;
    r.moved = firstlevel(side);
    r.text = out.text();
  }
  std::size_t pos = 0;
  while (pos < r.text.size()) {
    const std::size_t end = r.text.find('\n', pos);
    const std::string line = r.text.substr(pos, end - pos);
    pos = end == std::string::npos ? r.text.size() : end + 1;
    SearchLine l;
    // The exit line is recognised first and skipped; other text, such as the resignation messages,
    // fits neither pattern and is ignored.
    if (std::sscanf(line.c_str(), "Exit move = %d.%d", &r.exitdepth, &r.exitcount) == 2) continue;
    char root[8] = "";
    const int n = std::sscanf(line.c_str(), "%d %d %d %lld %7s", &l.d, &l.best, &l.elapsed,
                              &l.nodes, root);
    // The root move is optional: a line with just the four numbers still counts and leaves
    // lastroot empty. The width 7 leaves room for the terminator in the buffer of 8.
    if (n >= 4) {
      r.lines.push_back(l);
      r.lastroot = root;
    }
  }
  return r;
}

// Added up over all runs, so the calling test can tell that no rule went unexercised.
struct Coverage {
  int faillow = 0, failhigh = 0, cut = 0, timeout = 0, mate = 0;
};

// Replays the window and clock rules on the printed iterations. With a clock
// that ticks once per reading, elapsed counts the root moves searched so far.
void checkiterations(const RootRun& r, int nroot, bool ticking, Coverage& cov) {
  // The first window runs from -900 to 10000. The previous best starts at 30000, so the first
  // iteration cannot pass the test that its score has held up.
  int d = 1, low = -900, high = 10000, prevbest = 30000, prevelapsed = 0, count = 0;
  bool researching = false, faillow = false, timeleft = true;
  std::size_t i = 0;
  while (timeleft && d <= 31) {
    ASSERT_LT(i, r.lines.size()) << r.text;
    const SearchLine& l = r.lines[i++];
    ASSERT_EQ(l.d, d) << "iteration " << i << "\n" << r.text;
    const int best = l.best;
    // With the ticking clock the difference in elapsed time is the number of root moves searched
    // in this iteration. A frozen clock never ends one early, so all root moves are assumed.
    count = ticking ? l.elapsed - prevelapsed : nroot;
    prevelapsed = l.elapsed;
    // An iteration may stop between root moves only when time is up, the depth is above 2, no
    // fail-low re-search is running and the score has held. After a previous best of 40 a score of
    // 30 may stop, 29 may not.
    const bool mayend = l.elapsed >= maxtime && d > 2 && best >= prevbest - 10 && !faillow;
    if (count < nroot) {
      EXPECT_TRUE(mayend) << "iteration " << i << " cut short\n" << r.text;
      ++cov.cut;
    } else {
      EXPECT_EQ(count, nroot) << r.text;
    }
    if (mayend) timeleft = false;
    if (best <= low && !researching) {
      // A fail low overrides the clock: the same depth is searched again with the window opened
      // downwards, so the program does not move on a score known only as a bound.
      timeleft = true;
      low = -10000;
      high = best + 2;
      researching = faillow = true;
      // Keeps the upper limit from sinking too far in lost positions: a best of -950 would give
      // -948, which is raised to -890.
      if (high < -899) high = -890;
      ++cov.faillow;
    } else if (best >= high && !researching) {
      low = best - 2;
      high = 10000;
      researching = true;
      ++cov.failhigh;
    } else {
      // The score is settled, so the depth goes up and the next window is 50 points to each side:
      // a best of 15 gives -35 to 65.
      d += 1;
      low = best - 50;
      high = best + 50;
      researching = faillow = false;
      if (high < -899) high = -890;
    }
    if (low >= 10000) low = 9990;
    // Time ends the loop here after any iteration except one that failed low. A fail high gets no
    // such reprieve, so its re-search is dropped when time is up.
    if (!faillow && l.elapsed >= maxtime) {
      timeleft = false;
      ++cov.timeout;
    }
    if (best == 10000) {
      timeleft = false;
      ++cov.mate;
    }
    prevbest = best;
    if (d > maxdepth) break;
  }
  // All printed iterations must have been used, so a search that runs one too many fails here.
  EXPECT_EQ(i, r.lines.size()) << r.text;
  EXPECT_EQ(r.exitdepth, d) << r.text;
  EXPECT_EQ(r.exitcount, count) << r.text;
}

TEST_F(SearchTest, WindowsAndClockFollowTheIterationRules) {
  const struct { const char* fen; const char* moves; } positions[] = {
      {"", ""},
      {"", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
      {"", "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5"},
      {"", "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3"},
      {"7k/8/8/8/8/8/8/1R1QK3 b - - 0 1", ""},               // hopeless: fails low
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", ""},                 // mate in two
      {"r3k3/8/8/8/8/8/8/4K1N1 w - - 0 1", ""},              // a rook to win by a fork
      {"4k3/8/8/3q4/8/8/2N5/4K3 w - - 0 1", ""},
  };
  Coverage cov;
  for (const auto& p : positions) {
    // With 20 root moves the limits are the default, 0, 23, 43 and 63. At one tick per root move
    // and no re-search, 43 runs out three moves into the third iteration, the first in which
    // stopping early is allowed.
    for (const int limit : {-1, 0, 1, 2, 3}) {
      for (const bool ticking : {false, true}) {
        const int side = newgame(p.fen, p.moves);
        const int nroot = legalmoves(side).last + 1;
        // Limits around the second and third iterations, in root moves.
        setmovelimit(limit < 0 ? DEFAULTMAXTIME : limit * nroot + (limit > 0 ? 3 : 0));
        maxdepth = 4;
        disppv = 1;
        fakenow = 1000;
        fakestep = ticking ? 1 : 0;
        clocksource = fakeclock;
        msclocksource = fakems;
        updatesquaretable();
        const RootRun r = runroot(side);
        SCOPED_TRACE(std::string(p.fen) + " | " + p.moves + " | maxtime " +
                     std::to_string(maxtime) + (ticking ? " ticking" : " frozen"));
        checkiterations(r, nroot, ticking, cov);
        EXPECT_TRUE(r.moved);
        EXPECT_TRUE(islegal(side, bmove));
        // The move played is the one the last line shows, finished iteration or not.
        EXPECT_EQ(movetext(bmove), r.lastroot);
      }
    }
  }
  // The positions reach every rule.
  EXPECT_GT(cov.faillow, 0);
  // Without these counts the replay could pass while a branch was never entered.
  EXPECT_GT(cov.failhigh, 0);
  EXPECT_GT(cov.cut, 0);
  EXPECT_GT(cov.timeout, 0);
  EXPECT_GT(cov.mate, 0);
}

TEST_F(SearchTest, FindsTheMateInTwo) {
  const int side = newgame("k7/8/2K5/8/8/8/8/7R w - - 0 1");
  // Rules out a shorter mate, so the move found has to be judged by trying every reply.
  ASSERT_FALSE(matesinone(side));
  maxdepth = 8;
  disppv = 1;
  // Arbitrary values that the root search must reset to zero, as checked at the end.
  board.h.posscore[WHITE] = 55;
  board.h.posscore[BLACK] = -7;
  const RootRun r = runroot(side);
  ASSERT_TRUE(r.moved);
  EXPECT_TRUE(forcesmateintwo(side, bmove));
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().best, 10000);
  // Found at depth 3; the fail-high re-search it calls for does not run.
  EXPECT_EQ(r.lines.back().d, 3);
  // The mate score ends the loop before the depth is raised, so the exit depth is still 3 although
  // 8 was allowed.
  EXPECT_EQ(r.exitdepth, 3);
  EXPECT_EQ(r.exitcount, legalmoves(side).last + 1);
  EXPECT_EQ(board.h.posscore[WHITE], 0);
  EXPECT_EQ(board.h.posscore[BLACK], 0);
}

TEST_F(SearchTest, RootMovesAreAlwaysLegal) {
  // Seeded random games, the computer asked for a move every few plies.
  for (unsigned game = 0; game < 4; ++game) {
    int side = newgame();
    seedrandom(100 + game);
    for (int ply = 0; ply < 60; ++ply) {
      const MoveList list = legalmoves(side);
      if (list.last < 0) break;
      if (ply % 6 == 5) {
        maxdepth = 2 + ply % 3;
        if (gamestate <= 2) updatesquaretable();
        // Copies of the whole board and both piece tables, to show that the search takes back
        // every move it tries.
        const Board before = board;
        int pieces[3][16], pawns[3][8];
        std::memcpy(pieces, piecetable, sizeof pieces);
        std::memcpy(pawns, pawnfield, sizeof pawns);
        timeleft = 1;
        bmove = emptymove;
        ASSERT_TRUE(firstlevel(side));
        EXPECT_TRUE(islegal(side, bmove)) << "game " << game << " ply " << ply;
        Board after = board;
        // The root search sets these two scores to zero on purpose, so they are levelled before
        // the byte comparison and checked separately below.
        after.h.posscore[WHITE] = before.h.posscore[WHITE];
        after.h.posscore[BLACK] = before.h.posscore[BLACK];
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        EXPECT_EQ(std::memcmp(pieces, piecetable, sizeof pieces), 0);
        EXPECT_EQ(std::memcmp(pawns, pawnfield, sizeof pawns), 0);
        EXPECT_EQ(board.h.posscore[WHITE], 0);
        EXPECT_EQ(board.h.posscore[BLACK], 0);
      }
      // The game goes on with a random move from the list made before the search, not with the
      // computer's choice, which leads to more varied positions.
      const Move m = list.moves[drawrandom() % (list.last + 1)];
      // The move and the header go into the history at the current ply, so this has to happen
      // before playmove changes the header.
      oldmoves[board.h.ply] = m;
      flaglist[board.h.ply] = board.h;
      playmove(side, m);
      side = opponent[side];
    }
  }
}

// The root applies the draw rules to its own moves as the tree below does:
// a root move after which the fifty moves are up, or a position stands for
// the third time, scores 0 unless it mates. The rule is modelled here on the
// game's own record (each position's squares and side since the last capture
// or pawn move, and the half-move count) and checked against the exact score
// of every root move.
struct RootDrawCase {
  const char* fen;
  const char* moves;
  const char* played;  // the move the documented search plays
};

std::vector<Position> recordsince(int halfmoves, const std::vector<Position>& all) {
  return std::vector<Position>(all.end() - std::min<std::size_t>(all.size(), halfmoves + 1), all.end());
}

TEST_F(SearchTest, RootMovesThatDrawScoreNothingUnlessTheyMate) {
  const RootDrawCase cases[] = {
      // b3b8 is the hundredth half-move: drawn; f5e6 starts a mate in six.
      {"4kb1r/p2n1ppp/4q3/4pPB1/4P3/1Q6/PPP3PP/2KR4 w k - 99 60", "", "f5e6"},
      // g8e7 draws by the count; g8f6 loses.
      {"r1bk2nr/p2p1pNp/n2B1Q2/1p1NP2P/6P1/3P4/P1P1K3/q5b1 b - - 99 60", "", "g8e7"},
      // Rh8 mates on the hundredth half-move: the mate stands.
      {"k7/8/1K6/8/8/8/8/7R w - - 99 80", "", "h1h8"},
      // Kb8-a8 brings the start back a third time: the lost side draws.
      {"k7/8/8/8/8/7Q/8/4K3 w - - 0 1", "e1d1 a8b8 d1e1 b8a8 e1d1 a8b8 d1e1", "b8a8"},
  };
  for (const RootDrawCase& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " | " + c.moves);
    int side = newgame(c.fen, "");
    // The model's record: every position since the game began, and the count.
    std::vector<Position> record{currentposition(side)};
    int halfmoves = 0;
    {
      const std::string f = c.fen;
      std::size_t at = f.size();
      for (int i = 0; i < 2; ++i) at = f.rfind(' ', at - 1);
      halfmoves = std::atoi(f.c_str() + at + 1);
    }
    for (const char* p = c.moves; *p != '\0';) {
      const Move m = findmove(side, std::string(p, 4).c_str());
      halfmoves = m.piece == PAWN || m.captured > 0 ? 0 : halfmoves + 1;
      ASSERT_TRUE(playline(std::string(p, 4).c_str(), &side));
      record.push_back(currentposition(side));
      p += p[4] == ' ' ? 5 : 4;
    }
    const MoveList roots = legalmoves(side);
    std::vector<std::pair<std::string, int>> want;  // drawn moves and their scores
    for (int i = 0; i <= roots.last; ++i) {
      const Move& m = roots.moves[i];
      const int count = m.piece == PAWN || m.captured > 0 ? 0 : halfmoves + 1;
      const Header saved = board.h;
      playmove(side, m);
      const Position now = currentposition(opponent[side]);
      int seen = 0;
      for (const Position& q : recordsince(count, record)) seen += q == now;
      const bool mated = checkmated(opponent[side]);
      unplaymove(side, m);
      board.h = saved;
      if (count >= 100 || seen >= 2) want.emplace_back(movetext(m), mated ? MATESCORE : 0);
    }
    ASSERT_FALSE(want.empty());
    // Every line exact: the score of every root move.
    static MoveList scored;
    SearchRequest q;
    q.side = side;
    q.depth = 3;
    q.lines = MAXROOTLINES;
    q.report = [](const IterationReport& r) {
      if (r.complete) scored = *r.moves;
      return true;
    };
    updatesquaretable();
    ASSERT_TRUE(think(q).chosen);
    EXPECT_EQ(movetext(bmove), c.played);
    for (const auto& [move, score] : want) {
      bool found = false;
      for (int i = 0; i <= scored.last; ++i)
        if (movetext(scored.moves[i]) == move) {
          found = true;
          EXPECT_EQ(scored.moves[i].score, score) << move;
        }
      EXPECT_TRUE(found) << move;
    }
    // The documented search (one line, aspiration) plays the same move.
    side = newgame(c.fen, c.moves);
    maxdepth = 5;
    updatesquaretable();
    ASSERT_TRUE(firstlevel(side));
    EXPECT_EQ(movetext(bmove), c.played);
  }
}

TEST_F(SearchTest, RootWithoutAMove) {
  const char* fens[] = {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"};
  for (const char* fen : fens) {
    const int side = newgame(fen);
    // Recognisable values in each field, to show that a root without moves returns false and
    // leaves bmove untouched.
    bmove = Move{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(firstlevel(side)) << fen;
    EXPECT_EQ(bmove.from, 3);
    EXPECT_EQ(bmove.score, 8);
  }
}

TEST_F(SearchTest, RootWhereEveryMoveLoses) {
  // Every score stays at or below a mate against Black, from the first depth on.
  const int side = newgame("k7/6p1/1K6/8/8/8/8/7R b - - 0 1");
  board.h.material[WHITE] = 30000;
  disppv = 1;
  const RootRun r = runroot(side);
  // A move has to be chosen even though none scores better than being mated.
  ASSERT_TRUE(r.moved);
  EXPECT_TRUE(islegal(side, bmove));
  for (const SearchLine& l : r.lines) EXPECT_LE(l.best, -10000);
}

TEST_F(SearchTest, TimeLimitsEndTheIterations) {
  disppv = 1;
  newgame();
  timeleft = 0;
  RootRun r = runroot(WHITE);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.exitdepth, 1);
  // With timeleft already 0 the loop is never entered: the depth is still 1 and no root move was
  // counted.
  EXPECT_EQ(r.exitcount, 0);

  // No time at all: one iteration, closed at depth 2.
  newgame();
  setmovelimit(0);
  r = runroot(WHITE);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].d, 1);
  EXPECT_EQ(r.exitdepth, 2);
  EXPECT_EQ(r.exitcount, 20);

  // ... unless it fails low: its re-search still runs.
  const int side = newgame("7k/8/8/8/8/8/8/1R1QK3 b - - 0 1");
  setmovelimit(0);
  r = runroot(side);
  // The first iteration reports -900 or less, outside the first window, so depth 1 appears twice
  // before the clock is obeyed.
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_LE(r.lines[0].best, -900);
  EXPECT_EQ(r.lines[1].d, 1);
  EXPECT_EQ(r.exitdepth, 2);
  EXPECT_EQ(r.exitcount, 3);

  // No limit: depths 1 to 4, closed at 5.
  newgame();
  setmovelimit(DEFAULTMAXTIME);
  r = runroot(WHITE);
  EXPECT_EQ(r.lines.back().d, 4);
  EXPECT_EQ(r.exitdepth, 5);
}

TEST_F(SearchTest, ResignsOnTheFourthHopelessSearch) {
  const char* hopeless = "7k/8/8/8/8/8/8/1R1QK3 b - - 0 1";
  const std::string thinking = "QuorlenChess thinking about resigning\n";
  do_resign = 1;
  maxdepth = 1;
  for (int turn = 1; turn <= 4; ++turn) {
    // newgame leaves resigncounter alone, so the hopeless searches add up across these games as
    // they would over the turns of one.
    const int side = newgame(hopeless);
    bmove = emptymove;
    const RootRun r = runroot(side);
    EXPECT_EQ(resigncounter, turn);
    if (turn < 4) {
      EXPECT_EQ(r.text, thinking);
      EXPECT_TRUE(r.moved);
      EXPECT_EQ(end_game, 0);
    } else {
      EXPECT_EQ(r.text, thinking + "QuorlenChess resigns\ncomputer resigns\n");
      EXPECT_FALSE(r.moved);
      EXPECT_EQ(end_game, 1);
      // Resigning chooses no move, so bmove keeps the empty value it was given before the search.
      EXPECT_EQ(bmove.from, -1);
    }
  }

  // Once the game is over no move is chosen, resigning or not.
  const int side = newgame();
  bmove = emptymove;
  // end_game is still 1 from the resignation, as newgame does not reset it.
  EXPECT_FALSE(runroot(side).moved);
  EXPECT_EQ(bmove.from, -1);
}

TEST_F(SearchTest, ResignationCountRestartsAndCanBeSwitchedOff) {
  maxdepth = 1;
  do_resign = 1;
  for (int turn = 0; turn < 3; ++turn) runroot(newgame("7k/8/8/8/8/8/8/1R1QK3 b - - 0 1"));
  EXPECT_EQ(resigncounter, 3);
  RootRun r = runroot(newgame());
  // One search with an acceptable score takes the count back from 3 to 0, so only hopeless
  // searches in a row lead to resignation.
  EXPECT_EQ(resigncounter, 0);
  EXPECT_EQ(r.text, "");

  do_resign = 0;
  resigncounter = 3;
  r = runroot(newgame("7k/8/8/8/8/8/8/1R1QK3 b - - 0 1"));
  // With resignation switched off the counter is neither raised nor used; otherwise this would be
  // the fourth hopeless search and end the game.
  EXPECT_EQ(resigncounter, 3);
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(r.moved);
  EXPECT_EQ(end_game, 0);
}

TEST_F(SearchTest, OutputOfAFixedSearch) {
  const int side = newgame("", "e2e4 e7e5 g1f3");
  maxdepth = 3;
  disppv = 1;
  fakenow = 1000;
  fakestep = 0;
  clocksource = fakeclock;
  updatesquaretable();
  const RootRun r = runroot(side);
  // Depth, score, seconds and nodes so far, then the line from the root move on.
  EXPECT_EQ(r.text,
            "1 15 0 43 b8c6 \n"
            "2 -3 0 173 g8f6 f1b5 \n"
            "3 12 0 1114 g8f6 f3e5 f6e4 \n"
            "Exit move = 4.29\n");
  EXPECT_EQ(bmove.from, sq("g8"));
  EXPECT_EQ(bmove.to, sq("f6"));
}

// ---- the bench signature ----------------------------------------------------------

TEST(Bench, SignatureAtDepthFive) {
  const BenchResult r = runbench(5);
  ASSERT_TRUE(r.ok);
  // Exact node counts for each opening. A change in move order, evaluation, pruning or table use
  // that alters the tree shows up here, even when the moves chosen stay the same.
  const std::int64_t expected[BENCHOPENINGS] = {9912, 45595, 15809, 63300, 45307, 131783};
  for (int i = 0; i < BENCHOPENINGS; ++i) EXPECT_EQ(r.nodes[i], expected[i]) << benchopenings[i];
  // The sum of the six counts above; the two have to be updated together.
  EXPECT_EQ(r.total, 311706);
}

TEST(Bench, SignatureAtDepthSix) {
  const BenchResult r = runbench(6);
  ASSERT_TRUE(r.ok);
  // Only the total is pinned at this depth, so a difference here does not tell which opening
  // changed.
  EXPECT_EQ(r.total, 2131545);
}

}  // namespace
