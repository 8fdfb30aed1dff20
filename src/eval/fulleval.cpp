// The full-strength static evaluation: weighted terms summed per colour as
// (middle game, end game) pairs, blended by the material left and scaled
// down in endings that are known to be drawish.
#include <algorithm>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

FullTrace fulltrace;

namespace {

constexpr bool blockscontiguous() {
  int next = 0;
  for (const WeightBlock& b : weightblocks) {
    if (b.first != next) return false;
    next += b.count;
  }
  return next == FULLPAIRS;
}
static_assert(blockscontiguous());

// Phase units per type: 24 with every piece on the board.
constexpr int phaseunits[7] = {0, 0, 1, 1, 2, 4, 0};
constexpr int MAXPHASE = 24;
constexpr int FULLSCALE = 64;

constexpr int forward[3] = {0, 16, -16};
constexpr int knightsteps[8] = {31, 33, 18, -14, -31, -33, -18, 14};
constexpr int kingsteps[8] = {16, 17, 1, -17, -16, -15, -1, 15};
constexpr int diagonalsteps[4] = {15, 17, -17, -15};
constexpr int straightsteps[4] = {16, 1, -16, -1};
// First mobility pair of each type; KNIGHT..QUEEN.
constexpr int mobilitybase[7] = {0, 0, FW_MOBILITY, FW_MOBILITY + 9, FW_MOBILITY + 23, FW_MOBILITY + 38, 0};
constexpr int mobilitymax[7] = {0, 0, 8, 13, 14, 27, 0};
// Share of the king-attack units that counts, out of 64, by the number of
// enemy pieces that reach the king's zone: one alone does little.
constexpr int attackshare[8] = {0, 0, 32, 48, 56, 60, 62, 64};

constexpr int relrank(int colour, int sq) noexcept { return colour == WHITE ? rank(sq) : 7 - rank(sq); }

// Square of the piece's table row: rank counted from its own side, file
// folded onto a..d.
constexpr int pstindex(int colour, int sq) noexcept {
  const int f = file(sq) < 4 ? file(sq) : 7 - file(sq);
  return relrank(colour, sq) * 4 + f;
}

constexpr int distance(int a, int b) noexcept {
  const int df = file(a) > file(b) ? file(a) - file(b) : file(b) - file(a);
  const int dr = rank(a) > rank(b) ? rank(a) - rank(b) : rank(b) - rank(a);
  return df > dr ? df : dr;
}

constexpr bool lightsquare(int sq) noexcept { return ((file(sq) + rank(sq)) & 1) != 0; }

inline bool pawnof(int sq, int colour) noexcept {
  return onboard(sq) && board.sq[sq].type == PAWN && board.sq[sq].colour == colour;
}

template <bool TRACE>
struct Sums {
  int mg[3];
  int eg[3];

  void add(int colour, int pair, int n) noexcept {
    mg[colour] += fullweights[static_cast<std::size_t>(2 * pair)] * n;
    eg[colour] += fullweights[static_cast<std::size_t>(2 * pair + 1)] * n;
    if constexpr (TRACE) fulltrace.coef[pair] += colour == WHITE ? n : -n;
  }
};

// What the pieces of the position are: counts by [colour][type], and per
// [colour][file + 1] the lowest and highest rank of its pawns counted from
// its own side (8 and -1 for none; files -1 and 8 stay empty).
struct Census {
  int count[3][7];
  int lowpawn[3][10];
  int highpawn[3][10];
  unsigned char pawnattack[3][128];  // squares [colour] attacks with a pawn
  int phase;
};

void takecensus(Census& c) noexcept {
  for (int col = WHITE; col <= BLACK; ++col) {
    for (int f = 0; f < 10; ++f) {
      c.lowpawn[col][f] = 8;
      c.highpawn[col][f] = -1;
    }
    for (int i = 0; i < 16; ++i) {
      const int sq = piecetable[col][i];
      if (sq < 0 || !onboard(sq)) continue;
      const int t = board.sq[sq].type;
      if (t < PAWN || t > KING) continue;
      ++c.count[col][t];
      c.phase += phaseunits[t];
      if (t != PAWN) continue;
      const int r = relrank(col, sq);
      const int f = file(sq) + 1;
      c.lowpawn[col][f] = std::min(c.lowpawn[col][f], r);
      c.highpawn[col][f] = std::max(c.highpawn[col][f], r);
      const int ahead = sq + forward[col];
      if (onboard(ahead - 1)) c.pawnattack[col][ahead - 1] = 1;
      if (onboard(ahead + 1)) c.pawnattack[col][ahead + 1] = 1;
    }
  }
  c.phase = std::min(c.phase, MAXPHASE);
}

int minors(const Census& c, int col) noexcept { return c.count[col][KNIGHT] + c.count[col][BISHOP]; }
int pieces(const Census& c, int col) noexcept { return minors(c, col) + c.count[col][ROOK] + c.count[col][QUEEN]; }

// Square colour of the bishops of a colour: 1 light, 2 dark, 3 both, 0 none.
int bishopcolours(int col) noexcept {
  int mask = 0;
  for (int i = 0; i < 16; ++i) {
    const int sq = piecetable[col][i];
    if (sq >= 0 && onboard(sq) && board.sq[sq].type == BISHOP) mask |= lightsquare(sq) ? 1 : 2;
  }
  return mask;
}

// Neither side can ever mate: no pawns, rooks or queens, and at most one
// minor piece, or only bishops that all stand on squares of one colour.
bool deaddraw(const Census& c) noexcept {
  for (int col = WHITE; col <= BLACK; ++col)
    if (c.count[col][PAWN] || c.count[col][ROOK] || c.count[col][QUEEN]) return false;
  if (minors(c, WHITE) + minors(c, BLACK) <= 1) return true;
  if (c.count[WHITE][KNIGHT] || c.count[BLACK][KNIGHT]) return false;
  const int mask = bishopcolours(WHITE) | bishopcolours(BLACK);
  return mask == 1 || mask == 2;
}

// A lone rook pawn (or several on one rook file) with at most a bishop that
// does not cover the promotion square, and the defending king in the corner.
bool wrongrookpawn(const Census& c, int strong) noexcept {
  const int weak = opponent[strong];
  if (c.count[strong][PAWN] == 0 || c.count[strong][KNIGHT] || c.count[strong][ROOK] || c.count[strong][QUEEN] ||
      c.count[strong][BISHOP] > 1)
    return false;
  int f;
  if (pawnfield[strong][0] == c.count[strong][PAWN]) {
    f = 0;
  } else if (pawnfield[strong][7] == c.count[strong][PAWN]) {
    f = 7;
  } else {
    return false;
  }
  const int promotion = (strong == WHITE ? 0x70 : 0x00) + f;
  if (c.count[strong][BISHOP] == 1) {
    const int mask = bishopcolours(strong);
    if ((mask == 1) == lightsquare(promotion)) return false;
  }
  return distance(piecetable[weak][0], promotion) <= 1;
}

// Out of FULLSCALE, for the side the score favours.
int drawscale(const Census& c, int strong) noexcept {
  const int weak = opponent[strong];
  if (c.count[strong][PAWN] == 0) {
    // Without pawns a lead of less than a rook rarely wins, a lone minor never.
    const int value[7] = {0, 0, 3, 3, 5, 9, 0};
    int lead = 0;
    for (int t = KNIGHT; t <= QUEEN; ++t) lead += value[t] * (c.count[strong][t] - c.count[weak][t]);
    if (pieces(c, strong) == minors(c, strong) && minors(c, strong) <= 1) return 0;
    if (c.count[strong][KNIGHT] == 2 && pieces(c, strong) == 2 && pieces(c, weak) == 0) return 0;
    if (lead < 4) return 8;
  }
  if (wrongrookpawn(c, strong)) return 0;
  if (c.count[WHITE][BISHOP] == 1 && c.count[BLACK][BISHOP] == 1) {
    const bool opposite = (bishopcolours(WHITE) | bishopcolours(BLACK)) == 3;
    if (opposite) {
      const bool bishopsonly = pieces(c, WHITE) == 1 && pieces(c, BLACK) == 1;
      if (!bishopsonly) return 52;
      return std::abs(c.count[WHITE][PAWN] - c.count[BLACK][PAWN]) <= 2 ? 24 : 40;
    }
  }
  return FULLSCALE;
}

template <bool TRACE>
void pawnterms(Sums<TRACE>& s, const Census& c, int col, int side) {
  const int enemy = opponent[col];
  const int fwd = forward[col];
  const bool enemypieces = pieces(c, enemy) > 0;
  for (int i = 0; i < 16; ++i) {
    const int sq = piecetable[col][i];
    if (sq < 0 || !onboard(sq) || board.sq[sq].type != PAWN) continue;
    const int r = relrank(col, sq);
    const int f = file(sq) + 1;
    const bool isolated = c.highpawn[col][f - 1] < 0 && c.highpawn[col][f + 1] < 0;
    if (isolated) s.add(col, FW_ISOLATED, 1);
    const bool front = c.highpawn[col][f] == r;
    if (!front) s.add(col, FW_DOUBLED, 1);
    const bool connected = pawnof(sq - 1, col) || pawnof(sq + 1, col) || pawnof(sq - fwd - 1, col) ||
                           pawnof(sq - fwd + 1, col);
    if (connected) s.add(col, FW_CONNECTED + r, 1);
    const int stop = sq + fwd;
    if (!onboard(stop)) continue;
    if (!isolated && !connected && c.lowpawn[col][f - 1] > r && c.lowpawn[col][f + 1] > r &&
        c.pawnattack[enemy][stop])
      s.add(col, FW_BACKWARD, 1);
    // Passed: no enemy pawn ahead on its file or beside it, no own pawn ahead.
    const int ahead = 7 - r;
    if (!front || c.lowpawn[enemy][f - 1] < ahead || c.lowpawn[enemy][f] < ahead || c.lowpawn[enemy][f + 1] < ahead)
      continue;
    s.add(col, board.sq[stop].type != EMPTY ? FW_PASSEDBLOCKED + r : FW_PASSED + r, 1);
    if (r >= 3) {
      s.add(col, FW_PASSEDOWNKING, distance(piecetable[col][0], stop) * (r - 2));
      s.add(col, FW_PASSEDENEMYKING, distance(piecetable[enemy][0], stop) * (r - 2));
    }
    if (enemypieces) continue;
    // The rule of the square, on a free path.
    const int promotion = (col == WHITE ? 0x70 : 0x00) + file(sq);
    bool free = true;
    for (int q = stop; free; q += fwd) {
      free = board.sq[q].type == EMPTY;
      if (q == promotion) break;
    }
    const int pawnsteps = r == 1 ? 5 : 7 - r;
    const int kingdistance = distance(piecetable[enemy][0], promotion) - (side == enemy ? 1 : 0);
    if (free && kingdistance > pawnsteps) s.add(col, FW_UNSTOPPABLE, 1);
  }
}

template <bool TRACE>
void pieceterms(Sums<TRACE>& s, const Census& c, int col, const unsigned char (&zone)[3][128]) {
  const int enemy = opponent[col];
  int attackers = 0;
  int hitsbytype[7] = {};
  for (int i = 0; i < 16; ++i) {
    const int sq = piecetable[col][i];
    if (sq < 0 || !onboard(sq)) continue;
    const int t = board.sq[sq].type;
    if (t < KNIGHT || t > QUEEN) continue;
    if (c.pawnattack[enemy][sq]) s.add(enemy, FW_PAWNTHREAT, 1);
    int mobility = 0;
    int hits = 0;
    auto reach = [&](int q) {
      hits += zone[enemy][q];
      if (board.sq[q].colour != col && !c.pawnattack[enemy][q]) ++mobility;
    };
    if (t == KNIGHT) {
      for (int d : knightsteps)
        if (onboard(sq + d)) reach(sq + d);
    } else {
      const bool diagonal = t != ROOK;
      const bool straight = t != BISHOP;
      for (int k = 0; k < 8; ++k) {
        const int d = k < 4 ? diagonalsteps[k] : straightsteps[k - 4];
        if (k < 4 ? !diagonal : !straight) continue;
        for (int q = sq + d; onboard(q); q += d) {
          reach(q);
          if (board.sq[q].type != EMPTY) break;
        }
      }
    }
    s.add(col, mobilitybase[t] + std::min(mobility, mobilitymax[t]), 1);
    if (hits) {
      ++attackers;
      hitsbytype[t] += hits;
    }
    if (t == ROOK) {
      const int f = file(sq);
      if (pawnfield[col][f] == 0) s.add(col, pawnfield[enemy][f] == 0 ? FW_ROOKOPEN : FW_ROOKHALFOPEN, 1);
      if (relrank(col, sq) == 6 && (relrank(col, piecetable[enemy][0]) == 7 || c.count[enemy][PAWN] > 0))
        s.add(col, FW_ROOKSEVENTH, 1);
    }
  }
  if (c.count[col][BISHOP] >= 2) s.add(col, FW_BISHOPPAIR, 1);
  // The attack on the enemy king: units by attacker type, of which a share
  // counts that grows with the number of attackers.
  const int share = attackshare[std::min(attackers, 7)];
  for (int t = KNIGHT; t <= QUEEN; ++t) {
    if (!hitsbytype[t]) continue;
    const int pair = FW_KINGATTACK + t - KNIGHT;
    s.mg[col] += fullweights[static_cast<std::size_t>(2 * pair)] * hitsbytype[t] * share / FULLSCALE;
    s.eg[col] += fullweights[static_cast<std::size_t>(2 * pair + 1)] * hitsbytype[t] * share / FULLSCALE;
    if constexpr (TRACE)
      fulltrace.coef[pair] += (col == WHITE ? 1.0 : -1.0) * hitsbytype[t] * share / FULLSCALE;
  }
}

template <bool TRACE>
void kingterms(Sums<TRACE>& s, int col) {
  const int enemy = opponent[col];
  const int king = piecetable[col][0];
  const int fwd = forward[col];
  for (int df = -1; df <= 1; ++df) {
    const int q = king + df;
    if (!onboard(q)) continue;
    if (pawnof(q + fwd, col)) {
      s.add(col, FW_SHIELD, 1);
    } else if (onboard(q + fwd) && pawnof(q + 2 * fwd, col)) {
      s.add(col, FW_SHIELD + 1, 1);
    } else {
      s.add(col, FW_SHIELD + 2, 1);
    }
    const int f = file(q);
    if (pawnfield[col][f] == 0) s.add(col, pawnfield[enemy][f] == 0 ? FW_KINGFILE + 1 : FW_KINGFILE, 1);
  }
}

template <bool TRACE>
int evaluate(int side) {
  if constexpr (TRACE) fulltrace = FullTrace{};
  Census c{};
  takecensus(c);
  if constexpr (TRACE) fulltrace.phase = c.phase;
  if (deaddraw(c)) return 0;  // the trace's scale stays 0
  Sums<TRACE> s{};
  // The king's zone: its square, its neighbours and the three squares two
  // ahead of it.
  unsigned char zone[3][128] = {};
  for (int col = WHITE; col <= BLACK; ++col) {
    const int king = piecetable[col][0];
    zone[col][king] = 1;
    for (int d : kingsteps)
      if (onboard(king + d)) zone[col][king + d] = 1;
    for (int df = -1; df <= 1; ++df) {
      const int q = king + 2 * forward[col] + df;
      if (onboard(king + df) && onboard(q)) zone[col][q] = 1;
    }
  }
  for (int col = WHITE; col <= BLACK; ++col) {
    for (int i = 0; i < 16; ++i) {
      const int sq = piecetable[col][i];
      if (sq < 0 || !onboard(sq)) continue;
      const int t = board.sq[sq].type;
      if (t < PAWN || t > KING) continue;
      if (t != KING) s.add(col, FW_MATERIAL + t - 1, 1);
      s.add(col, FW_PST + (t - 1) * 32 + pstindex(col, sq), 1);
    }
    pawnterms(s, c, col, side);
    pieceterms(s, c, col, zone);
    kingterms(s, col);
  }
  s.add(side, FW_TEMPO, 1);
  const int mg = s.mg[WHITE] - s.mg[BLACK];
  const int eg = s.eg[WHITE] - s.eg[BLACK];
  int score = (mg * c.phase + eg * (MAXPHASE - c.phase)) / MAXPHASE;
  const int scale = score > 0 ? drawscale(c, WHITE) : score < 0 ? drawscale(c, BLACK) : FULLSCALE;
  if constexpr (TRACE) fulltrace.scale = scale;
  score = score * scale / FULLSCALE;
  return side == WHITE ? score : -score;
}

}  // namespace

int fulleval(int side) { return evaluate<false>(side); }

int fullevaltrace(int side) { return evaluate<true>(side); }
