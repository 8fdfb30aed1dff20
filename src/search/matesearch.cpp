// The mate-distance probe: an exact AND/OR search for forced mates, beside
// the alpha-beta search and independent of it. Its scores carry no
// distance, so the front end asks this one how far a mate it found is.
//
// It is a depth-first proof-number search on "mate within n moves": the
// attacker's moves are OR nodes, the defender's AND nodes, and the proof and
// disproof numbers steer it to the lines with the fewest replies, so long
// forcing mates are proved without searching every attack to full depth.
// The move count falls by one with every attacker move, so the graph has no
// cycles and a table entry is a fact about its position.
//
// It plays on the one board like everything else, but keeps a table and a
// node count of its own and writes nothing the alpha-beta search reads: the
// board, the header and the history rows it passes over are put back as they
// were, and `nodes`, `movehist`, the transposition table and `maxply` are
// never touched.
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "search/search.h"

std::int64_t matenodes;
int matefloor;
bool mateunfinished;

namespace {

// What a probe at one length proves: a distance (>= 0), or one of these.
constexpr int NOMATE = -1;   // no mate within the moves asked for
constexpr int NONODES = -2;  // the node budget ran out: nothing is known

// Proof and disproof numbers: 0 proved, INF refuted (or the other way). A
// sum short of a result stays below INF, however large it grows.
using Number = std::uint32_t;
constexpr Number INF = 1u << 30;
constexpr Number sum(Number a, Number b) {
  return a >= INF || b >= INF ? INF : a + b >= INF ? INF - 1 : a + b;
}

// ---- position keys ------------------------------------------------------------------

// The probe's own 64-bit keys, from the pieces on the board: the search's
// two keys are too narrow for a table that lives across searches.
constexpr std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
struct KeyTable {
  std::uint64_t piece[3][8][128];
  std::uint64_t ep[128];
  std::uint64_t fifty[128];
  std::uint64_t rights[16];
  std::uint64_t code[8];  // side to move and attacker
};
constexpr KeyTable makekeys() {
  KeyTable t{};
  std::uint64_t s = 1;
  for (auto& c : t.piece)
    for (auto& p : c)
      for (auto& k : p) k = mix(s++);
  for (auto& k : t.ep) k = mix(s++);
  for (auto& k : t.fifty) k = mix(s++);
  for (auto& k : t.rights) k = mix(s++);
  for (auto& k : t.code) k = mix(s++);
  return t;
}
constexpr KeyTable keys = makekeys();

// The castling rights of both sides as four bits.
int rights() {
  const Header& h = board.h;
  return (h.castlek[WHITE] ? 1 : 0) | (h.castleq[WHITE] ? 2 : 0) | (h.castlek[BLACK] ? 4 : 0) |
         (h.castleq[BLACK] ? 8 : 0);
}

// A result within n moves follows from the position alone while the
// fifty-move rule is out of reach; within its reach the count is part of
// the key.
bool ruleinreach(int n) { return board.h.ply - board.h.fiftybase + 2 * n >= 98; }

// ---- the game's history ------------------------------------------------------------

// The positions of the game since its last capture or pawn move that stand
// twice in it already (the search's two keys and the side to move, as the
// parity of the ply): a line that comes back to one draws by repetition.
// A position that stands once can come back only by a line that passes it
// twice, which no shortest mate does. The set is the probe's root's.
struct Twice {
  int transindex, boardhash, parity;
};
constexpr int MAXTWICE = 64;
Twice twice[MAXTWICE];
int ntwice = 0;
int historyply = 0;         // board ply of the probe's root, the last row of the game
std::uint64_t historysig;   // the set's mark in the keys of the positions that can meet it, 0 for none

// How often the position on the board stands in the game's rows at its own
// parity, from ply `from` down to the last irreversible move.
int standsin(int from) {
  int count = 0;
  const Header& h = board.h;
  for (int k = from; k >= h.fiftybase && k >= 0; k -= 2)
    if (flaglist[k].transindex == h.transindex && flaglist[k].boardhash == h.boardhash) ++count;
  return count;
}

// Notes the set for a probe from the position on the board.
void readhistory() {
  ntwice = 0;
  historysig = 0;
  historyply = board.h.ply;
  const int base = board.h.fiftybase < 0 ? 0 : board.h.fiftybase;
  for (int k = historyply; k >= base; --k) {
    const Header& h = flaglist[k];
    if (h.transindex < 0) continue;  // a row before a set-up position: no position known
    int count = 0;
    bool noted = false;
    for (int j = k; j >= base; j -= 2)
      if (flaglist[j].transindex == h.transindex && flaglist[j].boardhash == h.boardhash) ++count;
    for (int i = 0; i < ntwice && !noted; ++i)
      noted = twice[i].transindex == h.transindex && twice[i].boardhash == h.boardhash &&
              twice[i].parity == (k & 1);
    if (count < 2 || noted || ntwice == MAXTWICE) continue;
    twice[ntwice++] = Twice{h.transindex, h.boardhash, k & 1};
    historysig ^= mix(0x51ED27ull + static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.transindex)) * 2000003u +
                      static_cast<std::uint32_t>(h.boardhash) * 2u + static_cast<std::uint64_t>(k & 1));
  }
  if (ntwice > 0 && historysig == 0) historysig = 1;
}

// The position on the board, reached inside the probe, stands there for the
// third time: a draw the side to move may claim.
bool repeated() {
  const Header& h = board.h;
  if (ntwice == 0 || h.fiftybase > historyply || h.ply == historyply) return false;
  for (int i = 0; i < ntwice; ++i)
    if (twice[i].transindex == h.transindex && twice[i].boardhash == h.boardhash &&
        twice[i].parity == (h.ply & 1))
      return true;
  return false;
}

std::uint64_t nodekey(int side, int attacker, int n) {
  std::uint64_t k = keys.code[(side == BLACK ? 1 : 0) | (attacker == BLACK ? 2 : 0)];
  // What a position's lines come to depends on the positions of the game
  // they may come back to.
  if (historysig != 0 && board.h.fiftybase <= historyply) k ^= historysig;
  for (int c = WHITE; c <= BLACK; ++c)
    for (int i = 0; i < 16; ++i) {
      const int s = piecetable[c][i];
      if (s >= 0) k ^= keys.piece[c][board.sq[s & 127].type & 7][s & 127];
    }
  k ^= keys.rights[rights()];
  if (board.h.epsquare >= 0) k ^= keys.ep[board.h.epsquare & 127];
  if (ruleinreach(n)) {
    const int f = board.h.ply - board.h.fiftybase;
    k ^= keys.fifty[f < 0 ? 0 : f > 127 ? 127 : f];
  }
  return k;
}

// ---- the probe's table ----------------------------------------------------------------

// Per position, side to move and attacker: the shortest mate proved, the
// longest count of moves proved to be no mate, and the numbers of a search
// in progress at one count. It is kept from probe to probe: what it holds
// are facts about positions, and a search of the same position later (the
// next iteration, the next go) takes up where the last one stopped.
struct ProofEntry {
  std::uint32_t lock;   // high half of the key
  std::uint32_t check;  // low half
  Number pn, dn;        // at moves
  signed char moves;    // -1 for none
  signed char proved;   // mate within this many moves, 127 for none
  signed char refuted;  // no mate within this many, -1 for none
  unsigned char used;
};
static_assert(sizeof(ProofEntry) == 20);

// 20 MB, or 10 on 32-bit machines; 5 in the browser, whose fixed memory the
// other static tables and the stack nearly fill.
#ifdef __EMSCRIPTEN__
constexpr int PROOFSIZE = 1 << 18;
#else
constexpr int PROOFSIZE = sizeof(void*) >= 8 ? 1 << 20 : 1 << 19;
#endif
ProofEntry prooftable[PROOFSIZE];

// The first of the two slots a key may use.
inline std::size_t slotpair(std::uint64_t key) {
  return static_cast<std::uint32_t>(key) & (PROOFSIZE - 2);
}

ProofEntry* findentry(std::uint64_t key) {
  const auto lock = static_cast<std::uint32_t>(key >> 32);
  const auto check = static_cast<std::uint32_t>(key);
  const std::size_t i = slotpair(key);
  for (std::size_t j = i; j <= i + 1; ++j)
    if (prooftable[j].used && prooftable[j].lock == lock && prooftable[j].check == check)
      return &prooftable[j];
  return nullptr;
}

// What the table knows for n moves: pn, dn and the distance of a proof.
struct Known {
  Number pn, dn;
  int dist;
};
// A search cut short by the budget before its numbers were known: the
// caller keeps what it had, rather than numbers that would mislead the
// next probe, which takes up the work from the table.
constexpr Known UNKNOWN{0, 0, 0};
Known lookup(std::uint64_t key, int n, Number pn0, Number dn0) {
  const ProofEntry* e = findentry(key);
  if (e == nullptr) return {pn0, dn0, 0};
  if (e->proved <= n) return {0, INF, e->proved};
  if (e->refuted >= n) return {INF, 0, 0};
  if (e->moves == n) return {e->pn, e->dn, 0};
  return {pn0, dn0, 0};
}

// A final result replaces numbers in progress; both kinds replace the entry
// of another position only where it holds less: the slot without a final
// result, else the one with smaller numbers.
void store(std::uint64_t key, int n, const Known& k) {
  ProofEntry* e = findentry(key);
  if (e == nullptr) {
    const std::size_t i = slotpair(key);
    ProofEntry& a = prooftable[i];
    ProofEntry& b = prooftable[i + 1];
    auto worth = [](const ProofEntry& x) -> std::uint64_t {
      if (!x.used) return 0;
      const bool final = x.proved != 127 || x.refuted >= 0;
      return (final ? std::uint64_t{1} << 40 : 0) + x.pn + x.dn;
    };
    e = worth(a) <= worth(b) ? &a : &b;
    *e = ProofEntry{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), 1, 1, -1,
                    127, -1, 1};
  }
  if (k.pn == 0) {
    if (k.dist < e->proved) e->proved = static_cast<signed char>(k.dist);
  } else if (k.dn == 0) {
    if (n > e->refuted) e->refuted = static_cast<signed char>(n);
  } else {
    e->moves = static_cast<signed char>(n);
    e->pn = k.pn;
    e->dn = k.dn;
  }
}

// Rounds a line shorter than its proof gets to be proved at its own length
// or built again.
constexpr int LINETRIES = 3;

// Nodes a length of the ladder below may take before it is left to the proof.
constexpr std::int64_t LADDERNODES = 2500;

// ---- moves ----------------------------------------------------------------------------

std::int64_t budget;             // nodes left in this probe
bool outofnodes;                 // the budget ran out (or a stop came)
int rootply;                     // board ply of the probe's root
bool (*rootallow)(const Move&);  // the root moves that count, null for all
const Move* rootprefer;          // the root move tried first

// The legal moves of side; at the root only those the caller allows (all of
// them when it allows none), the preferred one first.
void legalmoves(int side, MoveList& list) {
  list.last = -1;
  genmoves(side, list);
  if (board.h.ply != rootply) return;
  if (rootallow != nullptr) {
    int kept = -1;
    for (int i = 0; i <= list.last; ++i)
      if (rootallow(list.moves[i])) list.moves[++kept] = list.moves[i];
    if (kept >= 0) list.last = kept;
  }
  if (rootprefer == nullptr || rootprefer->from < 0) return;
  for (int i = 1; i <= list.last; ++i) {
    if (!samemove(list.moves[i], *rootprefer)) continue;
    const Move m = list.moves[i];
    for (int j = i; j > 0; --j) list.moves[j] = list.moves[j - 1];
    list.moves[0] = m;
    break;
  }
}

// The position (its key, for the attacker looked for) and the length whose
// proof the last probe found too hard for its share of the nodes.
std::uint64_t hardkey = 0;
int hardmoves = 0;

// The root's result depends on the moves allowed there: it is not a fact
// about the position, and stays out of the table.
bool tabled() { return board.h.ply != rootply || rootallow == nullptr; }

// A probe inside a search that can be ended from outside ends with it, so a
// stop or the hard limit is not kept waiting for the budget to run out.
// The line of a result proved is built to its end whatever comes: a stop
// must not leave a mate claimed with a line that stops short of it.
bool stoppable = true;

bool spend() {
  ++matenodes;
  if (stoppable && matenodes % STOPINTERVAL == 0 && stoptest != nullptr && stoptest()) budget = 0;
  if (--budget >= 0) return true;
  outofnodes = true;
  return false;
}

// Does side's move give check? Only the squares the check test reads are
// changed and put back; castling and en passant take a full move.
bool givescheck(int side, const Move& m) {
  const int opp = opponent[side];
  const int king = piecetable[opp][0];
  if (m.special < 0 || (m.piece == KING && (m.to - m.from == 2 || m.to - m.from == -2))) {
    const Header saved = board.h;
    playmove(side, m);
    const bool check = incheck(opp, king) != 0;
    unplaymove(side, m);
    board.h = saved;
    return check;
  }
  // Neither the piece on its new square nor a line through its old one
  // reaches the king: no check, and the board is not touched.
  const int type = m.special > 1 ? m.special : m.piece;
  const int ahead = m.to + (side == WHITE ? 16 : -16);
  const bool direct = type == PAWN ? king == ahead - 1 || king == ahead + 1
                                   : (attacktab[m.to - king + 128].mask & (1 << type)) != 0;
  constexpr int sliders = (1 << BISHOP) | (1 << ROOK);
  if (!direct && (attacktab[m.from - king + 128].mask & sliders) == 0) return false;
  const Square atto = board.sq[m.to];
  board.sq[m.to] = board.sq[m.from];
  board.sq[m.from] = emptysquare;
  if (m.special > 1) board.sq[m.to].type = m.special;
  const bool check = incheck(opp, king) != 0;
  if (m.special > 1) board.sq[m.to].type = PAWN;
  board.sq[m.from] = board.sq[m.to];
  board.sq[m.to] = atto;
  return check;
}

// The next node searched is searched again even where the table has its
// result: a line needs its children's entries, which may have been replaced.
bool rederive = false;

bool incheckhere(int side) { return incheck(side, piecetable[side][0]) != 0; }

// The attacker's moves worth trying with n moves left: checks first (with
// one move left only they can mate), then captures, then the rest.
int attackmoves(int side, int n, MoveList& list) {
  legalmoves(side, list);
  int checks = 0, captures = 0;
  MoveList rest;
  rest.last = -1;
  int kept = -1;
  for (int i = 0; i <= list.last; ++i) {
    const Move m = list.moves[i];
    if (givescheck(side, m)) {
      list.moves[++kept] = m;
      ++checks;
    } else if (n > 1) {
      rest.moves[++rest.last] = m;
    }
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= rest.last; ++i)
      if ((rest.moves[i].captured > 0) == (pass == 0)) {
        list.moves[++kept] = rest.moves[i];
        ++captures;
      }
  list.last = kept;
  return checks;
}

// ---- the proof-number search -----------------------------------------------------------

// Has side, in check, a legal move? The first one found ends the test.
bool hasreply(int side) {
  const LegalContext ctx = legalcontext(side);
  MoveList replies;
  replies.last = -1;
  if (genmovespseudo(side, replies, ctx)) {
    for (int i = 0; i <= replies.last; ++i)
      if (!illegalmove(side, replies.moves[i], ctx)) return true;
    return false;
  }
  replies.last = -1;
  genmovesunordered(side, replies, ctx);
  return replies.last >= 0;
}

// One move left: a check after which the defender has no move mates.
Known mateinone(int side) {
  const int opp = opponent[side];
  MoveList list;
  attackmoves(side, 1, list);
  for (int i = 0; i <= list.last; ++i) {
    if (!spend()) return UNKNOWN;
    const Move& m = list.moves[i];
    const Header saved = board.h;
    playmove(side, m);
    const bool mate = !hasreply(opp);
    unplaymove(side, m);
    board.h = saved;
    if (mate) return {0, INF, 1};
  }
  return {INF, 0, 0};
}

// The proof number of an attacker's move that gives no check, before it is
// searched.
constexpr Number QUIETPN = 20;

// Searches the node until its numbers reach a threshold: side to move, the
// attacker with n moves left (the defender's node: after its move), or
// until the budget runs out. Returns the node's numbers.
Known mid(int side, int attacker, int n, Number thpn, Number thdn) {
  const int opp = opponent[side];
  const bool ornode = side == attacker;
  if (!spend()) return UNKNOWN;
  if (board.h.ply >= HISTORYROWS - 2) {
    outofnodes = true;
    return UNKNOWN;
  }
  if (repeated()) return {INF, 0, 0};
  const bool table = tabled();
  const std::uint64_t key = table ? nodekey(side, attacker, n) : 0;
  if (table && !rederive) {
    const Known k = lookup(key, n, 1, 1);
    if (k.pn == 0 || k.dn == 0) return k;
  }
  rederive = false;
  if (ornode && n == 1) {
    const Known k = mateinone(side);
    if (!outofnodes && table) store(key, n, k);
    return k;
  }

  MoveList list;
  int checks = 0;
  if (ornode) {
    checks = attackmoves(side, n, list);
    if (list.last < 0) {
      if (table) store(key, n, {INF, 0, 0});
      return {INF, 0, 0};
    }
  } else {
    legalmoves(side, list);
    if (list.last < 0) return incheckhere(side) ? Known{0, INF, 0} : Known{INF, 0, 0};
    if (n == 0 || board.h.ply - board.h.fiftybase >= 100) return {INF, 0, 0};
  }

  // The children's numbers, from the table where it has them.
  const int count = list.last + 1;
  Number cpn[MAXMOVES], cdn[MAXMOVES];
  signed char cdist[MAXMOVES];
  const int childmoves = ornode ? n - 1 : n;
  // The children's keys first, each cell fetched while the next move is
  // made: the lookups below then wait on memory once, not once a child.
  std::uint64_t ckeys[MAXMOVES];
  for (int i = 0; i < count; ++i) {
    const Header saved = board.h;
    playmove(side, list.moves[i]);
    ckeys[i] = nodekey(opp, attacker, childmoves);
    unplaymove(side, list.moves[i]);
    board.h = saved;
    __builtin_prefetch(&prooftable[slotpair(ckeys[i])]);
  }
  for (int i = 0; i < count; ++i) {
    if (!spend()) return UNKNOWN;
    const Move& m = list.moves[i];
    if (i >= checks && ornode) {
      // No check (the list has them first): the number of a quiet move
      // unless the table knows better; nothing to play.
      const Known k = lookup(ckeys[i], childmoves, 0, 0);
      if (k.pn == 0 && k.dn == 0) {
        if (!spend()) return UNKNOWN;
        cpn[i] = QUIETPN;
        cdn[i] = 1;
        cdist[i] = 0;
      } else {
        cpn[i] = k.pn;
        cdn[i] = k.dn;
        cdist[i] = static_cast<signed char>(k.dist);
      }
      continue;
    }
    const Header saved = board.h;
    playmove(side, m);
    Known k;
    if (repeated() || (!ornode && board.h.ply - board.h.fiftybase >= 100)) {
      k = {INF, 0, 0};  // drawn before the attacker moves again
    } else {
      const std::uint64_t ck = ckeys[i];
      k = lookup(ck, childmoves, 0, 0);
      if (k.pn == 0 && k.dn == 0) {
        k = {1, 1, 0};
        if (ornode) {
          // The defender's replies: none is mate or stalemate, and the
          // fewer there are, the nearer a proof.
          MoveList replies;
          replies.last = -1;
          if (!spend()) {
            unplaymove(side, m);
            board.h = saved;
            return UNKNOWN;
          }
          // Out of check the defender cannot be mated at once, and the
          // move is given a number that puts it behind checks with a few
          // replies, without counting; in check every reply is tried, and
          // none is mate.
          const LegalContext ctx = legalcontext(opp);
          if (!ctx.checked && childmoves > 0) {
            unplaymove(side, m);
            board.h = saved;
            cpn[i] = QUIETPN;
            cdn[i] = 1;
            cdist[i] = 0;
            continue;
          }
          if (ctx.checked || !genmovespseudo(opp, replies, ctx)) {
            replies.last = -1;
            genmovesunordered(opp, replies, ctx);
          }
          if (replies.last < 0)
            k = ctx.checked ? Known{0, INF, 0} : Known{INF, 0, 0};
          else if (childmoves == 0)
            k = {INF, 0, 0};
          else
            k = {static_cast<Number>(replies.last + 1), 1, 0};
          store(ck, childmoves, k);
        }
      }
    }
    unplaymove(side, m);
    board.h = saved;
    cpn[i] = k.pn;
    cdn[i] = k.dn;
    cdist[i] = static_cast<signed char>(k.dist);
  }

  Known self{1, 1, 0};
  for (;;) {
    // OR: proved by one child, refuted by all; AND the other way round.
    Number pn = ornode ? INF : 0, dn = ornode ? 0 : INF;
    int best = 0;
    Number second = INF;
    int dist = ornode ? 127 : 0;
    for (int i = 0; i < count; ++i) {
      if (ornode) {
        if (cpn[i] == 0 && cdist[i] + 1 < dist) dist = cdist[i] + 1;
        dn = sum(dn, cdn[i]);
        if (cpn[i] < pn) {
          second = pn;
          pn = cpn[i];
          best = i;
        } else if (cpn[i] < second) {
          second = cpn[i];
        }
      } else {
        if (cdist[i] > dist) dist = cdist[i];
        pn = sum(pn, cpn[i]);
        if (cdn[i] < dn) {
          second = dn;
          dn = cdn[i];
          best = i;
        } else if (cdn[i] < second) {
          second = cdn[i];
        }
      }
    }
    self = {pn, dn, pn == 0 ? dist : 0};
    if (pn >= thpn || dn >= thdn || outofnodes) break;
    // The child may run until it passes the second best by a half (not
    // by one): far fewer returns to this node to switch children.
    const Number over = second >= INF ? INF : second + second / 2 + 1;
    Number childpn, childdn;
    if (ornode) {
      childpn = thpn < over ? thpn : over;
      childdn = thdn >= INF ? INF : thdn - dn + cdn[best];
    } else {
      childdn = thdn < over ? thdn : over;
      childpn = thpn >= INF ? INF : thpn - pn + cpn[best];
    }
    const Move& m = list.moves[best];
    const Header saved = board.h;
    playmove(side, m);
    const Known k = mid(opp, attacker, childmoves, childpn, childdn);
    unplaymove(side, m);
    board.h = saved;
    if (k.pn == 0 && k.dn == 0) break;  // cut short: the numbers before it stand
    cpn[best] = k.pn;
    cdn[best] = k.dn;
    cdist[best] = static_cast<signed char>(k.dist);
  }
  if (table && (!outofnodes || (self.pn != 0 && self.dn != 0))) store(key, n, self);
  return self;
}

// Mate within n for the attacker, the side to move being it (ornode) or the
// defender: the distance of the proof, NOMATE when refuted, NONODES when
// the nodes (at most cap of them) ran out.
int prove(int side, int attacker, int n, std::int64_t cap) {
  const std::int64_t rest = budget;
  if (cap < budget) budget = cap;
  outofnodes = false;
  const Known k = mid(side, attacker, n, INF, INF);
  const std::int64_t spent = (cap < rest ? cap : rest) - budget;
  budget = rest - spent;
  const bool stopped = outofnodes && budget <= 0;
  outofnodes = stopped;
  if (k.pn == 0 && k.dn != 0) return k.dist;
  if (k.dn == 0 && k.pn != 0) return NOMATE;
  mateunfinished = true;
  return NONODES;
}

// What the table knows of the position after side's move m: the distance
// proved (-1 for none), and the longest count refuted (-1 for none), which
// tells a defence that holds out longer from one that merely has an older
// proof.
struct After {
  int proved, refuted;
};
After provedafter(int side, int attacker, int n, const Move& m) {
  const Header saved = board.h;
  playmove(side, m);
  After a{-1, -1};
  const int opp = opponent[side];
  if (!repeated() && (side == attacker || board.h.ply - board.h.fiftybase < 100)) {
    const std::uint64_t key = nodekey(opp, attacker, n);
    const Known k = lookup(key, n, 1, 1);
    if (k.pn == 0) a.proved = k.dist;
    const ProofEntry* e = findentry(key);
    if (e != nullptr) a.refuted = e->refuted;
    if (side == attacker && a.proved < 0) {
      // A mate on the board needs no entry.
      MoveList replies;
      replies.last = -1;
      genmoves(opp, replies);
      if (replies.last < 0 && incheckhere(opp)) a.proved = 0;
    }
  }
  unplaymove(side, m);
  board.h = saved;
  return a;
}

// Plays a line of the proof from a position proved: the attacker mates
// within n (its move first) or the defender is mated within n. The attacker
// takes the move of the shortest proof, the defender the reply that holds
// out longest; a position whose proof has left the table is proved again.
// Each move goes into made[] and is played; returns how many.
int playbest(int side, int attacker, int n, Move* made, Header* saved, int room) {
  int count = 0;
  while (count < room) {
    MoveList list;
    legalmoves(side, list);
    if (list.last < 0) break;
    int pick = -1, next = 0, held = -1;
    for (int tries = 0; tries < 2 && pick < 0; ++tries) {
      if (tries == 1) {
        rederive = true;
        if (prove(side, attacker, n, budget) < 0) break;
      }
      bool missing = false;
      for (int i = 0; i <= list.last; ++i) {
        const After a = provedafter(side, attacker, side == attacker ? n - 1 : n, list.moves[i]);
        const int d = a.proved;
        if (side == attacker) {
          if (d >= 0 && d <= n - 1 && (pick < 0 || d < next)) {
            pick = i;
            next = d;
          }
        } else if (d < 0) {
          missing = true;
        } else if (pick < 0 || d > next || (d == next && a.refuted > held)) {
          // The defence whose proof is longest (as the distance was proved);
          // of equals, the one refuted longest.
          pick = i;
          next = d;
          held = a.refuted;
        }
      }
      if (missing) pick = -1;
    }
    if (pick < 0) break;
    saved[count] = board.h;
    made[count] = list.moves[pick];
    playmove(side, made[count]);
    ++count;
    n = next;
    side = opponent[side];
    if (n == 0 && side != attacker) break;
  }
  return count;
}

// The line of a proof from the position on the board: the attacker mates
// within moves (side to move being it or the defender). Its length in
// plies, or 0 unless it ends in the mate within that many moves, passing
// no position a third time and no fifty-move count before the mate. line
// gets it, slot count first; the board is put back.
int buildline(int side, int attacker, int moves, PvLine& line) {
  Move made[PVSLOTS];
  Header saved[PVSLOTS];
  const int room = 2 * MATEMAXMOVES + 1;
  const int count = playbest(side, attacker, moves, made, saved, room);
  int s = side;
  for (int i = 0; i < count; ++i) s = opponent[s];
  MoveList last;
  last.last = -1;
  genmoves(s, last);
  const int claimed = attacker == side ? 2 * moves - 1 : 2 * moves;
  bool sound = count > 0 && count <= claimed && last.last < 0 && incheckhere(s);
  // The rows of the line's positions hold their headers while it stands.
  for (int j = 1; j <= count && sound; ++j) {
    const Header& h = flaglist[rootply + j];
    int seen = 0;
    for (int k = rootply + j - 2; k >= h.fiftybase && k >= 0; k -= 2)
      if (flaglist[k].transindex == h.transindex && flaglist[k].boardhash == h.boardhash) ++seen;
    if (seen >= 2 || (j < count && h.ply - h.fiftybase >= 100)) sound = false;
  }
  for (int i = 0; i < count; ++i) line.moves[count - i] = made[i];
  line.count = sound ? count : 0;
  for (int i = count - 1; i >= 0; --i) {
    s = opponent[s];
    unplaymove(s, made[i]);
    board.h = saved[i];
  }
  return line.count;
}

}  // namespace

int matedistance(int side, int maxmoves, std::int64_t nodelimit, PvLine& line, bool& exact,
                 int expect, const Move* prefer, bool (*allow)(const Move&), int quick) {
  line.count = 0;
  exact = false;
  matenodes = 0;
  matefloor = 0;
  mateunfinished = false;
  if (maxmoves > MATEMAXMOVES) maxmoves = MATEMAXMOVES;
  if (maxmoves < 1 || board.h.ply + 2 * MATEMAXMOVES + 3 >= HISTORYROWS) return 0;

  // The history rows above the root are the alpha-beta search's as well.
  const int first = board.h.ply + 1;
  const int rows = 2 * MATEMAXMOVES + 2;
  Header history[rows];
  std::memcpy(history, &flaglist[first], sizeof history);
  rootply = board.h.ply;
  readhistory();
  rootallow = allow;
  rootprefer = prefer;
  budget = nodelimit;
  outofnodes = false;

  // The roles looked at: side mates (0), side is mated (1). Only the side
  // expected to mate is searched for mates: where one side mates the other
  // cannot, so the distances stay exact.
  const int opp = opponent[side];
  const int attackers[2] = {side, opp};
  bool looked[2] = {expect >= 0, expect <= 0};
  int floor[2] = {0, 0};  // lengths refuted
  int upper[2] = {0, 0};  // the shortest proved, 0 for none
  bool hard[2] = {false, false};

  // A position without a move has nothing to tell.
  {
    MoveList list;
    list.last = -1;
    genmoves(side, list);
    if (list.last < 0) looked[0] = looked[1] = false;
  }
  // Side to move may claim a draw: the position stands for the third time.
  if (standsin(rootply) >= 3) looked[1] = false;

  // Lengths one by one while each is settled within a few nodes: short
  // mates come out exact at once, and the lengths refuted bound the rest. A
  // refutation costs far more than a proof (every attack to its end), so a
  // length not settled at once is left to the proof below, which finds a
  // mate of any length first and then shortens it. A length found too hard
  // by the last probe of the same position is not tried again.
  std::uint64_t rootkey[2] = {0, 0};
  for (int r = 0; r < 2; ++r)
    if (looked[r] && allow == nullptr) rootkey[r] = nodekey(side, attackers[r], maxmoves);
  int proved = -1;
  for (int n = 1; n <= maxmoves && proved < 0; ++n) {
    bool any = false;
    for (int r = 0; r < 2 && proved < 0; ++r) {
      if (!looked[r] || hard[r]) continue;
      if (rootkey[r] != 0 && rootkey[r] == hardkey && n >= hardmoves) {
        hard[r] = true;
        continue;
      }
      const std::int64_t share = budget / 16 + 500;
      const int got = prove(side, attackers[r], n, share < LADDERNODES ? share : LADDERNODES);
      if (got >= 0) {
        upper[r] = got;
        proved = r;
      } else if (got == NOMATE) {
        floor[r] = n;
        any = true;
      } else {
        hard[r] = true;
        if (!outofnodes && rootkey[r] != 0) {
          hardkey = rootkey[r];
          hardmoves = n;
        }
      }
      if (outofnodes) break;
    }
    if (outofnodes || !any) break;
  }

  // A length too hard to settle: a proof at the longest length, which
  // leaves the attacker every way to mate, and then shorter ones.
  for (int r = 0; r < 2 && proved < 0 && !outofnodes; ++r) {
    if (!looked[r] || !hard[r]) continue;
    const int others = looked[1 - r] && hard[1 - r] && r == 0 ? 2 : 1;
    const int got = prove(side, attackers[r], maxmoves, budget * 3 / (4 * others));
    if (got >= 0) {
      upper[r] = got;
      proved = r;
    }
  }
  if (proved >= 0) {
    while (upper[proved] - 1 > floor[proved] && !outofnodes) {
      if (quick > 0 && upper[proved] < quick) {
        mateunfinished = true;  // shown now, shortened by the next probe
        break;
      }
      const int got = prove(side, attackers[proved], upper[proved] - 1, budget);
      if (got >= 0)
        upper[proved] = got;
      else if (got == NOMATE)
        floor[proved] = upper[proved] - 1;
      else
        break;
    }
    exact = floor[proved] == upper[proved] - 1;
  }
  matefloor = looked[0] && looked[1] ? (floor[0] < floor[1] ? floor[0] : floor[1])
                                     : looked[0] ? floor[0] : floor[1];
  int found = proved < 0 ? 0 : proved == 0 ? upper[0] : -upper[1];

  // The line of the result, ending in the mate, and as long as the distance
  // it says. A line shorter than the proof is proved at its own length and
  // shown at that one; refuted there, its defence was not the longest, and
  // the line is built again on the refutations now in the table. Without a
  // line that ends in the mate there is no result.
  // Not stopped, so kept short: a stop waits at most for this.
  budget = nodelimit / 2 < MATENODES / 8 ? nodelimit / 2 : MATENODES / 8;
  for (int tries = 0; found != 0; ++tries) {
    stoppable = false;
    outofnodes = false;
    const int attacker = found > 0 ? side : opp;
    const int moves = found > 0 ? found : -found;
    const int count = buildline(side, attacker, moves, line);
    const int said = found > 0 ? (count + 1) / 2 : count / 2;
    int got = NONODES;
    if (count > 0 && said < moves && tries < LINETRIES) got = prove(side, attacker, said, budget);
    stoppable = true;
    if (count == 0) {
      line.count = 0;
      found = 0;
      exact = false;
      break;
    }
    if (got == NOMATE) {
      if (said > floor[proved]) floor[proved] = said;
      exact = floor[proved] >= moves - 1;
      continue;
    }
    // Out of nodes (or rounds) before the line's own length was settled: a
    // mate not known exactly is said at the length of its line; an exact
    // one, and a defence, keep the length their proof covers.
    if (got < 0) {
      if (found > 0 && !exact) found = said;
      break;
    }
    found = found > 0 ? got : -got;
    exact = floor[proved] >= got - 1;
    if (got == moves) break;
  }

  std::memcpy(&flaglist[first], history, sizeof history);
  rootallow = nullptr;
  rootprefer = nullptr;
  return found;
}

void matewarm() { std::memset(prooftable, 0, sizeof prooftable); }
