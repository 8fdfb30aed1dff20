// Board and moves: the 0x88 position with its game-state header, piece
// table, pawn counts and position keys; attack table and check test; legal
// move generation and ordering; make and unmake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// ---- codes -----------------------------------------------------------------

inline constexpr int WHITE = 1;
inline constexpr int BLACK = 2;

inline constexpr int EMPTY = 0;
inline constexpr int PAWN = 1;
inline constexpr int KNIGHT = 2;
inline constexpr int BISHOP = 3;
inline constexpr int ROOK = 4;
inline constexpr int QUEEN = 5;
inline constexpr int KING = 6;

// The other colour; element 0 (no colour) maps to itself.
inline constexpr std::array<int, 3> opponent{0, 2, 1};

constexpr bool onboard(int sq) noexcept { return (sq & 0x88) == 0; }
constexpr int file(int sq) noexcept { return sq & 15; }
constexpr int rank(int sq) noexcept { return sq >> 4; }

// Writes a square in coordinate notation, e.g. e4.
inline void printsquare(int s) { std::printf("%c%d", 'a' + s % 16, s / 16 + 1); }

// Positions keys and the table index live in 0..KEYRANGE-1.
inline constexpr int KEYRANGE = 2000000;

// ---- records ---------------------------------------------------------------

struct Square {
  int type;    // EMPTY..KING
  int index;   // piece index 0..15, -1 when empty
  int colour;  // 0, WHITE or BLACK
};

// Everything a move changes that unplaymove does not take back itself; saved
// and restored as one block around every trial move.
struct Header {
  int castlek[3];  // king-side right per colour
  int castleq[3];  // queen-side right per colour
  int epsquare;    // square of a pawn that just advanced two, else -1
  int fiftybase;   // ply after the last capture or pawn move
  int ply;         // half-moves since the start of the game
  int transindex;  // first key, the transposition-table index
  int boardhash;   // second key, confirms a table entry
  int material[3];
  int posscore[3];
};
static_assert(sizeof(Header) == 17 * sizeof(int));
static_assert(offsetof(Header, epsquare) == 6 * sizeof(int));
static_assert(offsetof(Header, fiftybase) == 7 * sizeof(int));
static_assert(offsetof(Header, ply) == 8 * sizeof(int));
static_assert(offsetof(Header, transindex) == 9 * sizeof(int));
static_assert(offsetof(Header, boardhash) == 10 * sizeof(int));
static_assert(offsetof(Header, material) == 11 * sizeof(int));
static_assert(offsetof(Header, posscore) == 14 * sizeof(int));

struct Board {
  Header h;
  Square sq[128];
};
static_assert(sizeof(Board) == 401 * sizeof(int));
static_assert(std::is_trivially_copyable_v<Board>);

struct Move {
  int piece;     // type of the mover before the move (PAWN for a promotion)
  int pindex;    // its piece index
  int from;      // negative in a command sentinel from the interpreter
  int to;        // for castling the king's target square
  int captured;  // captured type, 0 for none (PAWN for en passant)
  int cindex;    // captured piece index, -1 for none
  int special;   // 0, promotion type 2..5, -1 for en passant, CASTLING
  int score;     // ordering key
};
static_assert(sizeof(Move) == 8 * sizeof(int) && std::is_trivially_copyable_v<Move>);
// The same move: origin, destination and promotion (or en passant) agree;
// the other fields describe the position it is played in.
constexpr bool samemove(const Move& a, const Move& b) noexcept {
  return a.from == b.from && a.to == b.to && a.special == b.special;
}

// A castling move by the Chess960 rule: the king takes its own rook (to is
// the rook's square) and both land where standard castling puts them.
inline constexpr int CASTLING = -2;
constexpr int castledking(const Move& m) noexcept { return (m.from & 0x70) + (m.to > m.from ? 6 : 2); }
constexpr int castledrook(const Move& m) noexcept { return (m.from & 0x70) + (m.to > m.from ? 5 : 3); }
// Either kind of castling move.
constexpr bool iscastling(const Move& m) noexcept {
  return m.special == CASTLING || (m.piece == KING && (m.to - m.from == 2 || m.to - m.from == -2));
}

// Room for every legal move of any chess position (at most 218).
inline constexpr int MAXMOVES = 256;

struct MoveList {
  int last;  // index of the last entry, -1 when empty
  Move moves[MAXMOVES];
};

// Game history: rows for the longest game plus the deepest search line.
inline constexpr int MAXGAMEPLY = 2048;
inline constexpr int SEARCHMARGIN = 256;
inline constexpr int HISTORYROWS = MAXGAMEPLY + SEARCHMARGIN;

// ---- mutable tables ----------------------------------------------------------

extern Board board;                     // the one position
extern int piecetable[3][16];           // square of [colour][piece index], -1 once captured
extern int pawnfield[3][8];             // pawns of [colour] on [file]
extern int transtindex[2][16][128];     // key values [key][key row][square], 0..32767
extern Square emptysquare;              // {0, -1, 0}
extern int nocapture[2];                // {0, -1}
extern Move emptymove;                  // from = to = -1

// Chess960: positions are read with rights for any rook, castling is
// written king takes rook. Set through setchess960.
extern bool chess960;
// The position on the board castles by the Chess960 rule (CASTLING moves):
// in Chess960, and whenever a right belongs to a rook off the corners.
extern bool castle960;
// Start square of the rook of each right: [colour][0 king side, 1 queen
// side], -1 for none; the corners in standard chess. Fixed for a game: a
// right goes when its rook leaves this square or is taken on it.
extern int castlerook[3][2];
void setchess960(bool on);
// The two squares of a castling move that change: the king's and the rook's
// records go from their start squares to where castling puts them (and back).
void placecastle(int colour, const Move& m);
void liftcastle(int colour, const Move& m);

// ---- attack table ------------------------------------------------------------

struct AttackEntry {
  int mask;  // bit (1 << type) for every piece type that attacks across the difference
  int step;  // one-square step from target toward attacker, 0 where mask is 0
};
extern AttackEntry attacktab[256];      // indexed by attacker - target + 128

// ---- functions ---------------------------------------------------------------

// The program's random numbers: glibc's srand/rand sequence on every
// platform. Unseeded, the first draws are those of seed 1.
void seedrandom(unsigned seed);
int drawrandom();  // 0 .. 2^31 - 1
// The generator's whole state, for a search whose draws must not count.
struct RandomState {
  std::uint32_t r[31];
  std::uint32_t front, rear;
};
RandomState randomstate();
void setrandomstate(const RandomState& state);

// Draws the 1792 key values with drawrandom(), in their fixed order.
void drawkeys();
void initboard();

void initattacktab();
int canattack(int a, int t);
int incheck(int colour, int square);

void playmove(int colour, const Move& move);
void unplaymove(int colour, const Move& move);

void genmoves(int colour, MoveList& list);
void addmove(int colour, Move& move, MoveList& list);
// What the legality test needs to know once per generated list: the king's
// square and whether it is attacked now. addmove with it gives the same
// answers as without, faster.
struct LegalContext {
  int king;
  bool checked;
};
LegalContext legalcontext(int colour);
void addmove(int colour, Move& move, MoveList& list, const LegalContext& ctx);
void genmoves(int colour, MoveList& list, const LegalContext& ctx);
// The same moves in generation order, for callers that order them by
// orderkey themselves.
void genmovesunordered(int colour, MoveList& list, const LegalContext& ctx);
// The same moves before the legality test, which illegalmove then gives
// one move at a time (on the same position); false if the list ran out of
// room, and then the list is of no use.
bool genmovespseudo(int colour, MoveList& list, const LegalContext& ctx);
bool illegalmove(int colour, const Move& move, const LegalContext& ctx);
void bishopmoves(int colour, MoveList& list, int square);
void rookmoves(int colour, MoveList& list, int square);
int capcompare(const Move& a, const Move& b);
// Stable in-place sort of entries 0..last by capcompare.
void sortmoves(MoveList& list);
// Ordering key of entry i of a list: captured type, then history value, then
// the generation position reversed. Keys of one list are distinct, so their
// descending order is the stable order of capcompare; the low byte gives i
// back as 255 - key.
inline std::uint64_t orderkey(const Move& m, int i) noexcept {
  return static_cast<std::uint64_t>(m.captured & 7) << 40 |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.score) ^ 0x80000000u) << 8 |
         static_cast<std::uint64_t>(255 - i);
}
// Sorts n distinct keys in descending order.
inline void sortkeys(std::uint64_t* keys, int n) noexcept {
  for (int i = 1; i < n; ++i) {
    const std::uint64_t key = keys[i];
    int j = i - 1;
    while (j >= 0 && keys[j] < key) {
      keys[j + 1] = keys[j];
      --j;
    }
    keys[j + 1] = key;
  }
}
// The entry of a list that a key was made for.
inline const Move& keyedmove(const MoveList& list, std::uint64_t key) noexcept {
  return list.moves[255 - static_cast<int>(key & 255)];
}

// Key of the position from scratch, as initboard computes it.
int keyfromscratch(int k);

// ---- positions -----------------------------------------------------------------

// Sets up a FEN position as initboard would have built it: keys from scratch,
// material at 100/300/300/500/900, king at index 0 and every other piece on the
// index of its starting square where it stands there, else on a free index of
// its own kind, else the highest free one. Castling rights only where king and
// rook stand at home; the en-passant square only behind a pawn that can have
// just advanced two. Side to move goes to *side. A string that is no legal
// position is refused with the reason in *why (when given), the game untouched.
bool loadfen(const char* fen, int* side, const char** why = nullptr);
// Half-moves the game had played before the position of ply 0: 0 after
// initboard; after loadfen what the FEN's move number and side to move say,
// less the plies its halfmove clock gave the history (so it may be negative).
extern int plyoffset;
// The game's move number at ply, as a FEN counts it: 1 for the first move.
inline int movenumber(int ply) { return (ply + plyoffset) / 2 + 1; }
// The legal move of side written in coordinates (e2e4, e7e8q; no letter
// means a queen), from genmoves on the position on the board.
bool findmove(int side, const char* word, Move& move);
// Records the move, the header and the position before it in the game
// history, as the game loop does, and plays it.
void recordandplay(int side, const Move& move);
// Plays coordinate moves separated by blanks through recordandplay; false at
// the first one that is not legal (those before it stay played).
bool playline(const char* moves, int* side);
// Leaf count of legal moves to depth.
std::uint64_t perft(int side, int depth);
// Key 0 (transindex) or 1 (boardhash) after the move, for prefetching the
// table entry early: exact for ordinary moves and captures, near enough for
// the rest.
inline int keyafter(int key, int colour, const Move& m) noexcept {
  const int mine = colour == BLACK ? 6 : 0;
  const int theirs = colour == BLACK ? 0 : 6;
  const int(&t)[16][128] = transtindex[key & 1];
  const int from = m.from & 127;
  const int to = m.to & 127;
  const int row = (m.piece + mine) & 15;
  int k = (key & 1 ? board.h.boardhash : board.h.transindex) + t[row][to] - t[row][from] + t[0][from];
  k -= m.captured > 0 ? t[(m.captured + theirs) & 15][to] : t[0][to];
  if (k < 0) k += KEYRANGE;
  if (k < 0 || k >= KEYRANGE) k %= KEYRANGE;
  return k < 0 ? 0 : k;
}
inline int transindexafter(int colour, const Move& m) noexcept { return keyafter(0, colour, m); }

// The history entry of a move from one 0x88 square to another.
// ((x >> 4) & 7) * 8 + (x & 7) reads only the low seven bits of x.
inline constexpr std::array<unsigned char, 128> square64 = [] {
  std::array<unsigned char, 128> t{};
  for (int x = 0; x < 128; ++x) t[static_cast<std::size_t>(x)] = static_cast<unsigned char>(((x >> 4) & 7) * 8 + (x & 7));
  return t;
}();
constexpr int histindex(int from, int to) noexcept {
  return square64[static_cast<std::size_t>(to & 127)] * 64 + square64[static_cast<std::size_t>(from & 127)];
}
