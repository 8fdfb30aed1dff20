// The full-strength search: principal-variation search with a table of its
// own, null move, late-move reductions and pruning, futility, static exchange
// evaluation, killers, history and counter-moves, check extensions,
// mate-distance pruning, and a quiescence search of the captures SEE keeps.
#include "search/fullsearch.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <cstdlib>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// ---- the table ------------------------------------------------------------------------

struct FullEntry {
  std::uint32_t check;
  std::int16_t score;
  std::int16_t eval;
  std::int8_t depth;
  std::uint8_t flag;  // FLAGEXACT, FLAGUPPER, FLAGLOWER; 0 for an empty entry
  std::uint8_t from, to;
  std::int8_t special;
  std::uint8_t age;
  std::uint8_t pad[2];
};
static_assert(sizeof(FullEntry) == 16 && std::is_trivial_v<FullEntry>);
constexpr std::uint8_t FLAGEXACT = 1, FLAGUPPER = 2, FLAGLOWER = 3;
constexpr int TABLEBITS = 20;
constexpr std::uint32_t TABLESIZE = 1u << TABLEBITS;
FullEntry* table = nullptr;
std::uint8_t tableage = 0;

std::uint64_t positionkey(int side) {
  const std::uint64_t mix = transmix(board.h.transindex, board.h.boardhash);
  return side == BLACK ? mix ^ 0x2D358DCCAA6C78A5ull : mix;
}
FullEntry& entryof(std::uint64_t key) { return table[key & (TABLESIZE - 1)]; }
std::uint32_t checkof(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 10); }

// Mate scores are stored from the node, not the root.
int tostore(int v, int ply) { return v >= FULLMATED ? v + ply : v <= -FULLMATED ? v - ply : v; }
int fromstore(int v, int ply) { return v >= FULLMATED ? v - ply : v <= -FULLMATED ? v + ply : v; }

void store(std::uint64_t key, int ply, int depth, int v, std::uint8_t flag, int eval, const Move* m) {
  ++transadds;
  FullEntry& e = entryof(key);
  const std::uint32_t c = checkof(key);
  // The deeper entry of the same search stays, unless this one is exact.
  if (e.check == c && e.age == tableage && e.depth > depth && flag != FLAGEXACT) return;
  if (e.check != c || m != nullptr) {
    e.from = m != nullptr ? static_cast<std::uint8_t>(m->from) : 0xff;
    e.to = m != nullptr ? static_cast<std::uint8_t>(m->to) : 0xff;
    e.special = m != nullptr ? static_cast<std::int8_t>(m->special) : 0;
  }
  e.check = c;
  e.score = static_cast<std::int16_t>(tostore(v, ply));
  e.eval = static_cast<std::int16_t>(eval);
  e.depth = static_cast<std::int8_t>(depth < 0 ? 0 : depth > 120 ? 120 : depth);
  e.flag = flag;
  e.age = tableage;
}

// ---- the evaluation --------------------------------------------------------------------

int evaluate(int side) { return fulleval(side); }

// ---- state of one search ---------------------------------------------------------------

constexpr int MAXPLY = 120;
struct Frame {
  int eval;
  int move;  // packed move into the next ply, 0 for none or a null move
  int killers[2];
  MoveList list;
  PvLine line;
};
Frame frames[MAXPLY + 2];
int history[3][64 * 64];
int counters[3][64 * 64];  // packed reply by the moving side to the last move
int rootply = 0;
int rootdepth = 0;
// Natural logarithms of 0..63 by their series (2 atanh((x - 1) / (x + 1))),
// in plain double arithmetic that every compiler folds alike.
constexpr std::array<double, 64> logs = [] {
  std::array<double, 64> t{};
  for (int x = 1; x < 64; ++x) {
    const double y = (x - 1.0) / (x + 1.0), y2 = y * y;
    double term = y, sum = 0;
    for (int k = 1; k < 2000; k += 2) {
      sum += term / k;
      term *= y2;
    }
    t[static_cast<std::size_t>(x)] = 2 * sum;
  }
  return t;
}();
// Reductions by depth and move number, fixed at compile time so that every
// build has the same table.
constexpr std::array<std::array<int, 64>, 64> lmrtable = [] {
  std::array<std::array<int, 64>, 64> t{};
  for (std::size_t d = 1; d < 64; ++d)
    for (std::size_t n = 1; n < 64; ++n) t[d][n] = static_cast<int>(0.75 + logs[d] * logs[n] / 2.25);
  return t;
}();
std::int64_t nodecap = 0;  // the strength limit's check of one move: its node share

constexpr int pack(const Move& m) noexcept {
  return (m.from & 127) | (m.to & 127) << 7 | (m.special + 8) << 14 | 1 << 20;
}

// Its nodes cost more than the documented search's: it asks four times as often,
// every millisecond or two.
constexpr int FULLPOLL = STOPINTERVAL / 4;

[[gnu::noinline]] bool poll() {
  stopcountdown = FULLPOLL;
  const std::int64_t now = readms();
  checkmovetime(now);
  if (stoptest != nullptr && stoptest()) searchstopped = true;
  // A fixed time a move: the search ends there once it has a move.
  if (running.movetime < NOLIMITMS && rootdepth > 1 && now - movestartms >= running.movetime)
    searchstopped = true;
  if (nodecap > 0 && nodes >= nodecap) searchstopped = true;
  return searchstopped;
}
inline bool stopped() { return (--stopcountdown <= 0 && poll()) || searchstopped; }

// ---- static exchange --------------------------------------------------------------------

constexpr int seevalue[7] = {0, 100, 320, 330, 500, 900, 20000};
bool gone[128];

bool reaches(int a, int t, int type) {
  const AttackEntry& e = attacktab[a - t + 128];
  if ((e.mask & (1 << type)) == 0) return false;
  if (type != BISHOP && type != ROOK && type != QUEEN) return true;
  for (int s = t + e.step; s != a; s += e.step)
    if (!onboard(s) || (board.sq[s].colour != 0 && !gone[s])) return false;
  return true;
}

// The square of colour's least valuable piece that attacks t, -1 for none.
int leastattacker(int colour, int t) {
  const int back = colour == WHITE ? -16 : 16;
  for (int p : {t + back - 1, t + back + 1})
    if (onboard(p) && !gone[p] && board.sq[p].colour == colour && board.sq[p].type == PAWN) return p;
  int found = -1, value = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int s = piecetable[colour][i];
    if (s < 0 || gone[s]) continue;
    const int type = board.sq[s].type;
    if (type == PAWN || seevalue[type] >= value) continue;
    if (reaches(s, t, type)) {
      found = s;
      value = seevalue[type];
    }
  }
  return found;
}

// What side wins on m's square when both sides take there with their least
// valuable pieces while it pays.
int see(int side, const Move& m) {
  int gain[34];
  int marked[34];
  int nmarked = 0;
  const int t = m.to & 127;
  gain[0] = m.captured > 0 ? seevalue[m.captured] : 0;
  int onsquare = seevalue[m.piece];
  if (m.special > 0) {
    gain[0] += seevalue[m.special] - seevalue[PAWN];
    onsquare = seevalue[m.special];
  }
  gone[m.from & 127] = true;
  marked[nmarked++] = m.from & 127;
  int colour = opponent[side];
  int d = 0;
  while (d < 32) {
    const int s = leastattacker(colour, t);
    if (s < 0) break;
    ++d;
    gain[d] = onsquare - gain[d - 1];
    if ((-gain[d - 1] > gain[d] ? -gain[d - 1] : gain[d]) < 0) break;
    onsquare = seevalue[board.sq[s].type];
    gone[s] = true;
    marked[nmarked++] = s;
    colour = opponent[colour];
  }
  while (--d > 0) gain[d - 1] = -(-gain[d - 1] > gain[d] ? -gain[d - 1] : gain[d]);
  for (int i = 0; i < nmarked; ++i) gone[marked[i]] = false;
  return gain[0];
}

// ---- ordering -------------------------------------------------------------------------------

constexpr int TTMOVEKEY = 1 << 30, GOODCAPTURE = 1 << 28, KILLERKEY = 1 << 27, BADCAPTURE = -(1 << 27);

bool quiet(const Move& m) { return m.captured == 0 && m.special <= 0; }

void scoremoves(int side, MoveList& list, int ttmove, const Frame& f, int counter) {
  for (int i = 0; i <= list.last; ++i) {
    Move& m = list.moves[i];
    const int p = pack(m);
    if (p == ttmove) {
      m.score = TTMOVEKEY;
    } else if (!quiet(m)) {
      const int mvv = seevalue[m.captured] * 8 - m.piece + (m.special == QUEEN ? 8000 : 0);
      m.score = (m.special > 0 && m.special != QUEEN) ? BADCAPTURE + mvv
                : see(side, m) >= 0                   ? GOODCAPTURE + mvv
                                                      : BADCAPTURE + mvv;
    } else if (p == f.killers[0]) {
      m.score = KILLERKEY + 2;
    } else if (p == f.killers[1]) {
      m.score = KILLERKEY + 1;
    } else if (p == counter) {
      m.score = KILLERKEY;
    } else {
      m.score = history[side][histindex(m.from, m.to)];
    }
  }
}

// Moves the best remaining entry to i.
const Move& picknext(MoveList& list, int i) {
  int best = i;
  for (int j = i + 1; j <= list.last; ++j)
    if (list.moves[j].score > list.moves[best].score) best = j;
  if (best != i) {
    const Move t = list.moves[i];
    list.moves[i] = list.moves[best];
    list.moves[best] = t;
  }
  return list.moves[i];
}

void rewardhistory(int side, const Move& m, int bonus) {
  int& h = history[side][histindex(m.from, m.to)];
  h += bonus - h * (bonus < 0 ? -bonus : bonus) / 16384;
}

// Whether m checks the other king: directly, or by uncovering a line. Castling,
// en passant and promotions count as checks (they are never pruned).
bool givescheck(int side, const Move& m) {
  if (m.special != 0 || iscastling(m)) return true;
  const int k = piecetable[opponent[side]][0];
  const int from = m.from, to = m.to;
  const int type = m.piece;
  if (type == PAWN) {
    const int ahead = to + (side == WHITE ? 16 : -16);
    if (k == ahead - 1 || k == ahead + 1) return true;
  } else {
    const AttackEntry& e = attacktab[to - k + 128];
    if ((e.mask & (1 << type)) != 0) {
      if (type != BISHOP && type != ROOK && type != QUEEN) return true;
      int q = k + e.step;
      while (q != to && (q == from || board.sq[q].colour == 0)) q += e.step;
      if (q == to) return true;
    }
  }
  const AttackEntry& line = attacktab[from - k + 128];
  constexpr int sliders = (1 << BISHOP) | (1 << ROOK);
  if ((line.mask & sliders) == 0) return false;
  int q = k + line.step;
  while (onboard(q) && q != to && (q == from || board.sq[q].colour == 0)) q += line.step;
  if (!onboard(q) || q == to || board.sq[q].colour != side) return false;
  const int t = board.sq[q].type;
  return t == QUEEN || t == ((line.mask & (1 << BISHOP)) ? BISHOP : ROOK);
}

bool nonpawnmaterial(int side) {
  for (int i = 1; i < 16; ++i) {
    const int s = piecetable[side][i];
    if (s >= 0 && board.sq[s].type != PAWN) return true;
  }
  return false;
}

// ---- quiescence -----------------------------------------------------------------------------

int quiesce(int side, int alpha, int beta, bool checked) {
  ++nodes;
  if (stopped()) return 0;
  const int ply = board.h.ply - rootply;
  if (board.h.ply > maxply) maxply = board.h.ply;
  if (ply >= MAXPLY || board.h.ply >= HISTORYROWS - 2) return evaluate(side);
  const int o = opponent[side];
  Frame& f = frames[ply];
  MoveList& list = f.list;
  list.last = -1;
  const LegalContext ctx{piecetable[side][0], checked};
  int best = -FULLINF;
  int stand = -FULLINF;
  if (checked) {
    if (!genmovespseudo(side, list, ctx)) {
      list.last = -1;
      genmovesunordered(side, list, ctx);
    }
    scoremoves(side, list, 0, f, 0);
  } else {
    stand = evaluate(side);
    if (stand >= beta) return stand;
    if (stand > alpha) alpha = stand;
    best = stand;
    gencaptures(side, list, ctx);
    for (int i = 0; i <= list.last; ++i) {
      Move& m = list.moves[i];
      m.score = seevalue[m.captured] * 8 - m.piece + (m.special == QUEEN ? 8000 : 0);
    }
  }
  int legal = 0;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = picknext(list, i);
    if (checked && illegalmove(side, m, ctx)) continue;
    ++legal;
    if (!checked) {
      // Delta: even the captured piece and a margin do not bring it to alpha.
      if (m.special <= 0 && stand + seevalue[m.captured] + 200 <= alpha) continue;
      // A capture that loses material on its square seldom saves the position.
      if (see(side, m) < 0) continue;
    }
    const Header saved = board.h;
    playmove(side, m);
    const bool gives = incheck(o, piecetable[o][0]) != 0;
    const int v = -quiesce(o, -beta, -alpha, gives);
    unplaymove(side, m);
    board.h = saved;
    if (searchstopped) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        if (v >= beta) return v;
        alpha = v;
      }
    }
  }
  if (checked && legal == 0) return -FULLMATE + ply;
  return best;
}

// ---- the tree -------------------------------------------------------------------------------

// A position that stood before in this line is a draw, since the side that
// chose to come back could do so again; one that only the game before the
// root holds is a draw at its third occurrence, as the rules have it (a
// second occurrence there scored as a draw hid wins the review had to see).
bool repeated() {
  const int key = board.h.transindex;
  int count = 0;
  for (int k = board.h.ply - 2; k >= board.h.fiftybase; k -= 2) {
    if (flaglist[k].transindex != key) continue;
    if (k > rootply) return true;
    if (++count >= 2) return true;
  }
  return false;
}

int pvs(int side, int depth, int alpha, int beta, bool checked, bool nullok) {
  const int ply = board.h.ply - rootply;
  Frame& f = frames[ply];
  f.line.count = 0;
  if (depth <= 0) return quiesce(side, alpha, beta, checked);
  ++nodes;
  if (stopped()) return 0;
  if (board.h.ply > maxply) maxply = board.h.ply;
  if (ply >= MAXPLY || board.h.ply >= HISTORYROWS - 2) return evaluate(side);
  const bool pvnode = beta - alpha > 1;
  const int o = opponent[side];

  // Draws by the fifty-move rule and by repetition.
  if (board.h.ply - board.h.fiftybase >= 100 && !checked) return 0;
  if (repeated()) return 0;
  // Mate-distance pruning: no score here can beat a mate already closer to the root.
  if (alpha < -FULLMATE + ply) alpha = -FULLMATE + ply;
  if (beta > FULLMATE - ply - 1) beta = FULLMATE - ply - 1;
  if (alpha >= beta) return alpha;

  const std::uint64_t key = positionkey(side);
  FullEntry& e = entryof(key);
  const bool hit = e.flag != 0 && e.check == checkof(key);
  int ttmove = 0;
  if (hit) {
    ++transhits;
    if (e.from != 0xff) ttmove = (e.from & 127) | (e.to & 127) << 7 | (e.special + 8) << 14 | 1 << 20;
    const int tv = fromstore(e.score, ply);
    if (!pvnode && e.depth >= depth &&
        (e.flag == FLAGEXACT || (e.flag == FLAGLOWER && tv >= beta) || (e.flag == FLAGUPPER && tv <= alpha)))
      return tv;
  }
  const int eval = checked ? -FULLINF : hit ? e.eval : evaluate(side);
  f.eval = eval;
  const bool improving = !checked && ply >= 2 && eval > frames[ply - 2].eval;
  frames[ply + 1].killers[0] = frames[ply + 1].killers[1] = 0;

  if (!pvnode && !checked && beta < FULLMATED && beta > -FULLMATED) {
    // Reverse futility: a static lead this large over beta holds for a few plies.
    if (depth <= 6 && eval - 80 * depth + (improving ? 40 : 0) >= beta) return eval;
    // Null move: a side that can pass and still stand above beta is doing
    // well enough; never with pawns alone (zugzwang).
    if (nullok && depth >= 3 && eval >= beta && nonpawnmaterial(side)) {
      const int r = 3 + depth / 4 + (eval - beta >= 200 ? 1 : 0);
      const Header saved = board.h;
      board.h.ply += 1;
      board.h.fiftybase = board.h.ply;
      board.h.epsquare = -1;
      flaglist[board.h.ply] = board.h;
      f.move = 0;
      int v = -pvs(o, depth - 1 - r, -beta, -beta + 1, false, false);
      board.h = saved;
      if (searchstopped) return 0;
      if (v >= beta) return v >= FULLMATED ? beta : v;
    }
  }
  // Internal iterative reduction: a node the table knows no move for is seldom worth its full depth.
  if (depth >= 4 && ttmove == 0) depth -= 1;

  MoveList& list = f.list;
  list.last = -1;
  const LegalContext ctx{piecetable[side][0], checked};
  bool tested = true;
  if (!genmovespseudo(side, list, ctx)) {
    list.last = -1;
    genmovesunordered(side, list, ctx);
    tested = false;
  }
  const int last = ply > 0 ? frames[ply - 1].move : 0;
  const int counter = last != 0 ? counters[side][histindex(last & 127, (last >> 7) & 127)] : 0;
  scoremoves(side, list, ttmove, f, counter);

  int best = -FULLINF;
  Move bestmove{};
  bool havebest = false;
  const int alpha0 = alpha;
  int legal = 0, quiets = 0;
  int triedquiet[64];
  int nquiet = 0;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = picknext(list, i);
    if (tested && illegalmove(side, m, ctx)) continue;
    ++legal;
    const bool isquiet = quiet(m);
    if (isquiet) ++quiets;
    if (ply > 0 && !checked && best > -FULLMATED && !(pvnode && legal == 1)) {
      if (isquiet && m.score < KILLERKEY && !givescheck(side, m)) {
        // Late-move pruning: past the first few quiet moves at low depth, the rest rarely matter.
        if (depth <= 6 && quiets > (3 + depth * depth) / (improving ? 1 : 2)) continue;
        // Futility: a quiet move far below alpha at low depth does not climb back.
        if (depth <= 5 && eval + 90 + 110 * depth <= alpha) continue;
      } else if (!isquiet && m.score < GOODCAPTURE && depth <= 6) {
        // A capture that loses this much on its square is not the saving move.
        if (see(side, m) < -100 * depth) continue;
      }
    }
    const Header saved = board.h;
    f.move = pack(m);
    playmove(side, m);
    const bool gives = incheck(o, piecetable[o][0]) != 0;
    // Check extension, held to twice the root's depth.
    const int newdepth = depth - 1 + (gives && ply < 2 * rootdepth ? 1 : 0);
    int v;
    if (legal == 1) {
      v = -pvs(o, newdepth, -beta, -alpha, gives, true);
    } else {
      int r = 0;
      // Late-move reductions: well-ordered late quiet moves rarely beat the first ones.
      if (depth >= 3 && isquiet && legal > (pvnode ? 3 : 2) && !gives && !checked) {
        r = lmrtable[static_cast<std::size_t>(depth < 63 ? depth : 63)][static_cast<std::size_t>(legal < 63 ? legal : 63)];
        if (pvnode) r -= 1;
        if (!improving) r += 1;
        if (m.score >= KILLERKEY) r -= 1;
        r -= m.score / 6000;
        if (r < 0) r = 0;
        if (r > newdepth - 1) r = newdepth - 1;
      }
      v = -pvs(o, newdepth - r, -alpha - 1, -alpha, gives, true);
      if (v > alpha && r > 0) v = -pvs(o, newdepth, -alpha - 1, -alpha, gives, true);
      if (v > alpha && v < beta) v = -pvs(o, newdepth, -beta, -alpha, gives, true);
    }
    unplaymove(side, m);
    board.h = saved;
    if (searchstopped) return 0;
    if (isquiet && nquiet < 64) triedquiet[nquiet++] = pack(m);
    if (v > best) {
      best = v;
      bestmove = m;
      havebest = true;
      if (v > alpha) {
        alpha = v;
        extendline(f.line, frames[ply + 1].line, m);
        if (v >= beta) {
          if (isquiet) {
            const int p = pack(m);
            if (f.killers[0] != p) {
              f.killers[1] = f.killers[0];
              f.killers[0] = p;
            }
            const int bonus = depth * depth;
            rewardhistory(side, m, bonus);
            for (int q = 0; q + 1 < nquiet; ++q) {
              Move t{};
              t.from = triedquiet[q] & 127;
              t.to = (triedquiet[q] >> 7) & 127;
              rewardhistory(side, t, -bonus);
            }
            if (last != 0) counters[side][histindex(last & 127, (last >> 7) & 127)] = p;
          }
          break;
        }
      }
    }
  }
  if (legal == 0) return checked ? -FULLMATE + ply : 0;
  if (board.h.ply - board.h.fiftybase >= 100) return 0;  // in check, not mated: the fifty-move draw
  const std::uint8_t flag = best >= beta ? FLAGLOWER : best > alpha0 ? FLAGEXACT : FLAGUPPER;
  store(key, ply, depth, best, flag, checked ? 0 : eval, havebest && best > alpha0 ? &bestmove : nullptr);
  return best;
}

// ---- the root -------------------------------------------------------------------------------

PvLine movelines[MAXMOVES];   // each root move's line, by its entry in the list
PvLine reportlines[MAXROOTLINES];
MoveList reportlist;           // the root moves best first, in the documented points
int rootscores[MAXMOVES];

void printline(int d, int best, int elapsed, const PvLine& line) {
  std::printf("%d %d %d %lld ", d, best, elapsed, static_cast<long long>(nodes));
  for (int i = line.count; i >= 1; --i) {
    printsquare(line.moves[i].from);
    printsquare(line.moves[i].to);
    std::putchar(' ');
  }
  std::putchar('\n');
}

// Stable: moves of equal score keep their order.
void sortroot(MoveList& list, PvLine* lines, int* scores) {
  for (int i = 1; i <= list.last; ++i) {
    const Move m = list.moves[i];
    const int s = scores[i];
    const PvLine l = lines[i];
    int j = i - 1;
    while (j >= 0 && scores[j] < s) {
      list.moves[j + 1] = list.moves[j];
      scores[j + 1] = scores[j];
      lines[j + 1] = lines[j];
      --j;
    }
    list.moves[j + 1] = m;
    scores[j + 1] = s;
    lines[j + 1] = l;
  }
}

// One iteration over the root moves in the window; searched counts the moves
// finished. Scores of moves not searched stay below every searched one.
int rootiteration(int side, int depth, int alpha, int beta, MoveList& list, int k, int& searched,
                  bool checked) {
  const int o = opponent[side];
  int best = -FULLINF;
  int top[MAXROOTLINES] = {};
  int held = 0;
  searched = 0;
  rootprogress.searched = 0;
  for (int i = 0; i <= list.last; ++i) rootscores[i] = -FULLINF - 1;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    if (running.rootmove != nullptr) running.rootmove(m, i + 1, depth);
    const Header saved = board.h;
    frames[0].move = pack(m);
    playmove(side, m);
    const bool gives = incheck(o, piecetable[o][0]) != 0;
    const int newdepth = depth - 1 + (gives ? 1 : 0);
    // The bar a move must pass: the best so far, or under MultiPV the k-th.
    const int bar = k > 1 ? (held < k ? -FULLINF : top[k - 1]) : alpha;
    int v;
    if (i == 0 || (k > 1 && held < k)) {
      v = -pvs(o, newdepth, -beta, -(bar > alpha ? bar : alpha), gives, true);
    } else {
      v = -pvs(o, newdepth, -bar - 1, -bar, gives, true);
      if (v > bar && v < beta && !searchstopped) v = -pvs(o, newdepth, -beta, -bar, gives, true);
    }
    board.h = saved;
    unplaymove(side, m);
    if (searchstopped) break;
    ++searched;
    rootprogress.searched = searched;
    rootscores[i] = v;
    movelines[i].count = 0;
    extendline(movelines[i], frames[1].line, m);
    if (k > 1) {
      // The k best so far, best first: a new one takes a free slot or the k-th.
      int j = held < k ? held++ : v > top[k - 1] ? k - 1 : -1;
      if (j >= 0) {
        while (j > 0 && top[j - 1] < v) {
          top[j] = top[j - 1];
          --j;
        }
        top[j] = v;
      }
    }
    if (v > best) {
      best = v;
      if (v > alpha && k == 1) {
        alpha = v;
        if (v >= beta) break;
      }
    }
  }
  (void)checked;
  return best;
}

}  // namespace

bool fullready() {
  if (table != nullptr) return true;
  // Fresh pages from the system are zero already: nothing is written now.
  table = static_cast<FullEntry*>(std::calloc(TABLESIZE, sizeof(FullEntry)));
  return table != nullptr;
}

int fullfull() {
  if (table == nullptr) return 0;
  int used = 0;
  for (int i = 0; i < 1000; ++i) used += table[i].flag != 0 && table[i].age == tableage ? 1 : 0;
  return used;
}

void fullclear() {
  if (table != nullptr) std::memset(static_cast<void*>(table), 0, sizeof(FullEntry) * TABLESIZE);
  std::memset(history, 0, sizeof history);
  std::memset(counters, 0, sizeof counters);
  std::memset(frames, 0, sizeof frames);
  tableage = 0;
}

bool fullrootsearch(int side) {
  if (!fullready()) {
    std::puts("QuorlenChess: no memory for the full search's table");
    return false;
  }
  const std::time_t start = readclock();
  MoveList& list = reportlist;
  rootstart(side, list);
  stopcountdown = FULLPOLL;
  rootply = board.h.ply;
  rootdepth = 0;
  tableage = static_cast<std::uint8_t>(tableage + 1);
  rootprogress.total = list.last + 1;
  std::memset(frames, 0, sizeof frames[0] * 2);
  if (list.last < 0 || end_game) return false;
  const bool checked = incheck(side, piecetable[side][0]) != 0;
  const int k = running.lines < 1 ? 1 : running.lines > MAXROOTLINES ? MAXROOTLINES : running.lines;

  // The table's move first, then as generated.
  {
    const std::uint64_t key = positionkey(side);
    const FullEntry& e = entryof(key);
    if (e.flag != 0 && e.check == checkof(key))
      for (int i = 1; i <= list.last; ++i)
        if ((list.moves[i].from & 127) == e.from && (list.moves[i].to & 127) == e.to &&
            list.moves[i].special == e.special) {
          const Move m = list.moves[i];
          for (int j = i; j > 0; --j) list.moves[j] = list.moves[j - 1];
          list.moves[0] = m;
        }
  }

  PvLine rootline{};
  Move bestmove = list.moves[0];
  int best = -FULLINF, prevbest = 0;
  int searched = 0, d = 1;
  bool complete = false;
  for (; d <= running.depth && d <= MAXDEPTH; ++d) {
    rootdepth = d;
    rootprogress.depth = d;
    int window = 20;
    int alpha = -FULLINF, beta = FULLINF;
    // Aspiration: the score seldom moves far from the last iteration's.
    if (d >= 5 && k == 1 && prevbest > -FULLMATED && prevbest < FULLMATED) {
      alpha = prevbest - window;
      beta = prevbest + window;
    }
    int v = 0;
    for (;;) {
      v = rootiteration(side, d, alpha, beta, list, k, searched, checked);
      if (searchstopped) break;
      if (v <= alpha && alpha > -FULLINF) {
        beta = (alpha + beta) / 2;
        alpha = v - window > -FULLINF ? v - window : -FULLINF;
      } else if (v >= beta && beta < FULLINF) {
        beta = v + window < FULLINF ? v + window : FULLINF;
      } else {
        break;
      }
      window *= 2;
      if (window > 500) alpha = -FULLINF, beta = FULLINF;
    }
    // Cut short: the iteration counts when its first move was searched to the end
    // and no later one was left half done above it.
    const bool counts = !searchstopped || (searched > 0 && rootscores[0] > -FULLINF - 1 &&
                                           (v > alpha || d == 1));
    complete = !searchstopped;
    if (counts && searched > 0) {
      sortroot(list, movelines, rootscores);
      best = rootscores[0];
      bestmove = list.moves[0];
      rootline = movelines[0];
    }
    // The report's list in the documented points.
    for (int i = 0; i <= list.last; ++i)
      list.moves[i].score = rootscores[i] < -FULLINF ? -MATESCORE : reportedscore(rootscores[i]);
    int nlines = 0;
    if (k > 1 && complete) {
      for (; nlines < k && nlines <= list.last; ++nlines) reportlines[nlines] = movelines[nlines];
    }
    const int shown = reportedscore(counts ? best : prevbest);
    if (running.report != nullptr) {
      const IterationReport r{d,          shown, searched, complete, &rootline, rootline.count, &list,
                              -MATESCORE, MATESCORE, nlines > 0 ? reportlines : nullptr, nlines};
      if (!running.report(r)) {
        ++d;
        break;
      }
    } else if (running.print) {
      printline(d, shown, static_cast<int>(readclock() - start), rootline);
    }
    if (searchstopped) break;
    prevbest = best;
    // A mate found needs no deeper look.
    if (best >= FULLMATE - d || best <= -FULLMATE + d) {
      ++d;
      break;
    }
    // A fixed time a move: no iteration starts past half of it.
    if (running.movetime < NOLIMITMS && readms() - movestartms >= running.movetime / 2) {
      ++d;
      break;
    }
  }
  if (running.print) std::printf("Exit move = %d.%d\n", d, searched);
  if (resignafter(reportedscore(best))) return false;
  if (end_game) return false;
  bmove = bestmove;
  lastline = rootline;
  return true;
}

bool fullscoresatleast(int side, const Move& m, int depth, int threshold, std::int64_t share) {
  if (!fullready()) return false;
  const Header saved = board.h;
  const bool wasstopped = searchstopped;
  const std::int64_t before = nodes;
  searchstopped = false;
  rootply = board.h.ply;
  rootdepth = depth;
  stopcountdown = FULLPOLL;
  // The bar in centipawns, rounded up.
  const int bar = threshold >= MATESCORE - 2 ? FULLMATED : (threshold * 100 + (threshold > 0 ? 124 : 0)) / 125;
  const int o = opponent[side];
  std::int64_t v = 0;
  playmove(side, m);
  const bool gives = incheck(o, piecetable[o][0]) != 0;
  const int dd = depth < 10 ? depth : 10;
  nodecap = before + share;
  frames[0].move = pack(m);
  for (int d = 1; d < dd && !searchstopped; ++d) v = -pvs(o, d, -bar, -bar + 1, gives, true);
  nodecap = 0;
  unplaymove(side, m);
  board.h = saved;
  const bool cut = searchstopped || nodes - before >= share;
  searchstopped = wasstopped;
  return !cut && v >= bar;
}
