// The mate-distance probe: an exact AND/OR search for forced mates of a few
// moves, beside the alpha-beta search and independent of it. Its scores carry
// no distance, so the front end asks this one how far a mate it found is.
//
// It plays on the one board like everything else, but keeps a table and a
// node count of its own and writes nothing the alpha-beta search reads: the
// board, the header and the history rows it passes over are put back as they
// were, and `nodes`, `movehist`, the transposition table and `maxply` are
// never touched.
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "search/search.h"

std::int64_t matenodes;
int matefloor;

namespace {

// What a node of the probe proves: a distance (>= 0), or one of these.
constexpr int NOMATE = -1;   // no mate within the moves asked for
constexpr int NONODES = -2;  // the node budget ran out: nothing is known

// Results kept per position, side to move and attacker: the shortest mate
// proved (an upper bound on the distance) and the longest count of moves
// proved to be no mate. Both follow from the position alone as long as the
// fifty-move rule is out of reach, which is when the table is used.
struct MateEntry {
  int key;            // transindex
  int lock;           // boardhash
  signed char side;   // side to move, 0 for an empty slot
  signed char attacker;
  signed char proved;   // mate proved in this many moves, 127 for none
  signed char refuted;  // no mate in this many moves, -1 for none
  signed char rights;   // castling rights, which the keys leave out
  signed char ep;       // en-passant square, likewise; -1 for none
};

// The castling rights of both sides as four bits.
signed char rights() {
  const Header& h = board.h;
  return static_cast<signed char>((h.castlek[WHITE] ? 1 : 0) | (h.castleq[WHITE] ? 2 : 0) |
                                  (h.castlek[BLACK] ? 4 : 0) | (h.castleq[BLACK] ? 8 : 0));
}
constexpr int MATETABLE = 1 << 16;
MateEntry matetable[MATETABLE];

std::int64_t budget;         // nodes left in this probe
int rootply;                 // board ply of the probe's root
bool (*rootallow)(const Move&);  // the root moves that count, null for all
const Move* rootprefer;      // the root move tried first

// Killers: the last move per ply that proved a mate or refuted one.
constexpr int KILLERPLIES = 2 * MATEMAXMOVES + 2;
Move killer[KILLERPLIES];

MateEntry& entry(int side, int attacker) {
  const int k = board.h.transindex ^ (side == BLACK ? 0x5a5a : 0) ^ (attacker % 4 == BLACK ? 0x3c3c : 0) ^
                (attacker > BLACK ? 0x8181 : 0);
  return matetable[static_cast<unsigned>(k) & (MATETABLE - 1)];
}

bool entrymatches(const MateEntry& e, int side, int attacker) {
  return e.side == side && e.attacker == attacker && e.key == board.h.transindex &&
         e.lock == board.h.boardhash && e.rights == rights() && e.ep == board.h.epsquare;
}

// The table holds only results that the fifty-move rule cannot change.
bool tablefits(int n) { return board.h.ply - board.h.fiftybase + 2 * n < 98; }

void record(int side, int attacker, int n, int result) {
  if (!tablefits(n)) return;
  MateEntry& e = entry(side, attacker);
  if (!entrymatches(e, side, attacker)) {
    e = MateEntry{board.h.transindex, board.h.boardhash, static_cast<signed char>(side),
                  static_cast<signed char>(attacker), 127, -1, rights(),
                  static_cast<signed char>(board.h.epsquare)};
  }
  if (result >= 0) {
    if (result < e.proved) e.proved = static_cast<signed char>(result);
  } else if (n > e.refuted) {
    e.refuted = static_cast<signed char>(n);
  }
}

// The known answer for n moves, or NONODES when the table has none.
int lookup(int side, int attacker, int n) {
  if (!tablefits(n)) return NONODES;
  const MateEntry& e = entry(side, attacker);
  if (!entrymatches(e, side, attacker)) return NONODES;
  if (e.proved <= n) return e.proved;
  if (e.refuted >= n) return NOMATE;
  return NONODES;
}

// The legal moves of side; at the root only those the caller allows (all of
// them when it allows none).
void legalmoves(int side, MoveList& list) {
  list.last = -1;
  genmoves(side, list);
  if (board.h.ply != rootply || rootallow == nullptr) return;
  int kept = -1;
  for (int i = 0; i <= list.last; ++i)
    if (rootallow(list.moves[i])) list.moves[++kept] = list.moves[i];
  if (kept >= 0) list.last = kept;
}

// Puts the preferred move, then the killer of this ply, at the front.
void promote(MoveList& list, const Move* first) {
  const int slot = board.h.ply - rootply;
  const Move* wanted[2] = {slot >= 0 && slot < KILLERPLIES ? &killer[slot] : nullptr, first};
  for (const Move* w : wanted) {
    if (w == nullptr || w->from < 0) continue;
    for (int i = 1; i <= list.last; ++i) {
      if (!samemove(list.moves[i], *w)) continue;
      const Move m = list.moves[i];
      for (int j = i; j > 0; --j) list.moves[j] = list.moves[j - 1];
      list.moves[0] = m;
      break;
    }
  }
}

void setkiller(const Move& m) {
  const int slot = board.h.ply - rootply;
  if (slot >= 0 && slot < KILLERPLIES) killer[slot] = m;
}

// A probe inside a search that can be ended from outside ends with it, so a
// stop or the hard limit is not kept waiting for the budget to run out.
// The line of a result proved is built to its end whatever comes: a stop
// must not leave a mate claimed with a line that stops short of it.
bool stoppable = true;

bool spend() {
  ++matenodes;
  if (stoppable && matenodes % STOPINTERVAL == 0 && stoptest != nullptr && stoptest()) budget = 0;
  return --budget >= 0;
}

int defend(int side, int n);

// Checks only: the attacker's quiet moves are left out, so a mate found is a
// mate, but a refutation proves nothing about the whole game and is kept
// apart in the table (under an attacker code of its own).
bool checksonly = false;
int attackercode(int side) { return checksonly ? side + 4 : side; }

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

// Attacker side to move: the length of a forced mate in at most n moves that
// it finds (n >= 1), NOMATE when there is none, NONODES when out of budget.
// Only a check can mate, so the last move looks at checks alone.
int attack(int side, int n) {
  const int opp = opponent[side];
  const int code = attackercode(side);
  const int known = lookup(side, code, n);
  if (known != NONODES) return known;
  if (board.h.ply >= HISTORYROWS - 2) return NONODES;
  MoveList list;
  legalmoves(side, list);
  promote(list, board.h.ply == rootply ? rootprefer : nullptr);

  // Checks first: they are the forcing moves, and for n == 1 the only ones.
  // The first move of the list (the preferred or killer move) goes first.
  const bool quiet = n > 1 && !checksonly;
  int checking[MAXMOVES], others[MAXMOVES];
  int nchecks = 0, nothers = 0;
  for (int i = 0; i <= list.last; ++i) {
    if (!spend()) return NONODES;
    if (givescheck(side, list.moves[i]))
      checking[nchecks++] = i;
    else if (quiet)
      others[nothers++] = i;
  }
  int order[MAXMOVES];
  int count = 0;
  if ((nchecks > 0 && checking[0] == 0) || (nothers > 0 && others[0] == 0)) order[count++] = 0;
  for (int k = 0; k < nchecks; ++k)
    if (checking[k] != 0) order[count++] = checking[k];
  for (int k = 0; k < nothers; ++k)
    if (others[k] != 0) order[count++] = others[k];
  for (int k = 0; k < count; ++k) {
    const Move& m = list.moves[order[k]];
    if (!spend()) return NONODES;
    const Header saved = board.h;
    playmove(side, m);
    const int result = defend(opp, n - 1);
    unplaymove(side, m);
    board.h = saved;
    if (result == NONODES) return NONODES;
    if (result >= 0) {
      setkiller(m);
      record(side, code, n, result + 1);
      return result + 1;
    }
  }
  record(side, code, n, NOMATE);
  return NOMATE;
}

// Defender side to move, the attacker with n moves left (n >= 0): the longest
// mate the attacker is held to, found by trying every reply, or NOMATE.
// A position without a move is mate (0) or stalemate; the fifty-move rule
// ends a game that the move before did not mate.
int defend(int side, int n) {
  const int opp = opponent[side];
  MoveList list;
  legalmoves(side, list);
  if (list.last < 0) return incheck(side, piecetable[side][0]) ? 0 : NOMATE;
  if (n == 0 || board.h.ply - board.h.fiftybase >= 100) return NOMATE;
  const int code = attackercode(opp);
  const int known = lookup(side, code, n);
  if (known != NONODES) return known;
  if (board.h.ply >= HISTORYROWS - 2) return NONODES;
  promote(list, board.h.ply == rootply ? rootprefer : nullptr);
  int longest = 0;
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    if (!spend()) return NONODES;
    const Header saved = board.h;
    playmove(side, m);
    const int result = board.h.ply - board.h.fiftybase >= 100 ? NOMATE : attack(opp, n);
    unplaymove(side, m);
    board.h = saved;
    if (result == NONODES) return NONODES;
    if (result < 0) {
      setkiller(m);
      record(side, code, n, NOMATE);
      return NOMATE;
    }
    if (result > longest) longest = result;
  }
  record(side, code, n, longest);
  return longest;
}

// Exact distances for the line: the shortest mate of the attacker to move,
// the longest defence of the defender to move, each within n moves.
int exactattack(int side, int n) {
  for (int j = 1; j <= n; ++j) {
    const int r = attack(side, j);
    if (r != NOMATE) return r;
  }
  return NOMATE;
}

int exactdefend(int side, int n) {
  for (int j = 0; j <= n; ++j) {
    const int r = defend(side, j);
    if (r != NOMATE) return r;
  }
  return NOMATE;
}

// Plays a line of best play from a position whose value is known: the
// attacker mates in n (its move first) or holds the defender to n. The
// attacker takes a move that keeps to n, the defender the reply that holds
// out longest. Each move goes into made[] and is played; returns how many.
int playbest(int side, int attacker, int n, Move* made, Header* saved, int room) {
  int count = 0;
  while (count < room) {
    MoveList list;
    legalmoves(side, list);
    if (list.last < 0) break;
    promote(list, board.h.ply == rootply ? rootprefer : nullptr);
    int pick = -1;
    int next = 0;
    for (int i = 0; i <= list.last && (pick < 0 || side != attacker); ++i) {
      const Move& m = list.moves[i];
      const Header h = board.h;
      playmove(side, m);
      int r;
      if (side == attacker) {
        r = n >= 1 ? exactdefend(opponent[side], n - 1) : NOMATE;
        if (r >= 0 && r <= n - 1) {
          pick = i;
          next = r;
        }
      } else {
        r = board.h.ply - board.h.fiftybase >= 100 ? NOMATE : exactattack(attacker, n);
        if (r >= 0 && (pick < 0 || r > next)) {
          pick = i;
          next = r;
        }
      }
      unplaymove(side, m);
      board.h = h;
      if (r == NONODES) break;
    }
    if (pick < 0) break;
    saved[count] = board.h;
    made[count] = list.moves[pick];
    playmove(side, made[count]);
    ++count;
    n = next;  // the attacker's moves left after this one
    side = opponent[side];
  }
  return count;
}

}  // namespace

int matedistance(int side, int maxmoves, std::int64_t nodelimit, PvLine& line, bool& exact,
                 int expect, const Move* prefer, bool (*allow)(const Move&)) {
  line.count = 0;
  exact = false;
  matenodes = 0;
  matefloor = 0;
  if (maxmoves > MATEMAXMOVES) maxmoves = MATEMAXMOVES;
  if (maxmoves < 1 || board.h.ply + 2 * MATEMAXMOVES + 3 >= HISTORYROWS) return 0;

  // The history rows above the root are the alpha-beta search's as well.
  const int first = board.h.ply + 1;
  const int rows = 2 * MATEMAXMOVES + 2;
  Header history[rows];
  std::memcpy(history, &flaglist[first], sizeof history);
  std::memset(matetable, 0, sizeof matetable);
  for (Move& k : killer) k = emptymove;
  rootply = board.h.ply;
  rootallow = allow;
  rootprefer = prefer;
  budget = nodelimit;

  // Only the side expected to mate is searched for mates: where one side
  // mates the other cannot, so the distances stay exact.
  const bool formate = expect >= 0;
  const bool formated = expect <= 0;

  // First a bound from checks alone, by increasing length: a mate that
  // only checks is found fast, and its length is where the full search can
  // stop. U > 0: side mates in at most U; -U: side is mated in at most U.
  const int opp = opponent[side];
  checksonly = true;
  budget = nodelimit / 4;
  int bound = 0;
  for (int n = 1; n <= maxmoves && bound == 0; ++n) {
    int r = formate ? attack(side, n) : NOMATE;
    if (r >= 0) bound = r;
    if (r == NONODES || bound != 0) break;
    r = formated ? defend(side, n) : NOMATE;
    if (r == 0) break;  // mated on the board: nothing to tell
    if (r > 0) bound = -r;
    if (r == NONODES) break;
  }
  checksonly = false;

  // Then every move, by increasing length: the first length that proves a
  // mate for either side is the distance, every shorter one being refuted;
  // refuted up to the bound, the bound is the distance.
  budget = nodelimit - (nodelimit / 4 - budget);
  const int limit = bound != 0 ? (bound > 0 ? bound : -bound) : maxmoves;
  int found = 0;
  bool full = true;  // the line comes from the full search
  for (int n = 1; n <= limit; ++n) {
    if (n == limit && bound != 0) {
      found = bound;
      exact = true;
      full = false;
      break;
    }
    int r = formate ? attack(side, n) : NOMATE;
    if (r >= 0) {
      found = r;
      exact = true;
      break;
    }
    if (r == NONODES) break;
    r = formated ? defend(side, n) : NOMATE;
    if (r >= 0) {
      found = -r;
      exact = r > 0;
      break;
    }
    if (r == NONODES) break;
    matefloor = n;
  }

  // Out of nodes: only what a proof covers. A mate found by checks alone is
  // at most that long, and the mated side is mated within it whatever it
  // plays; lengths refuted say only that a defence lasts longer, not how
  // long, so they give nothing to show.
  if (!exact) {
    full = false;
    found = bound;
  }

  // The line of the result, ending in the mate: that of the distance when
  // exact, the proof of the bound otherwise. Without such a line there is
  // no result.
  if (found != 0) {
    checksonly = !full;
    // Not stopped, so kept short: a stop waits at most for this.
    stoppable = false;
    budget = nodelimit / 2 < MATENODES / 2 ? nodelimit / 2 : MATENODES / 2;
    Move made[PVSLOTS];
    Header saved[PVSLOTS];
    const int room = 2 * MATEMAXMOVES + 1;
    const int attacker = found > 0 ? side : opp;
    const int moves = found > 0 ? found : -found;
    const int count = playbest(side, attacker, moves, made, saved, room);
    checksonly = false;
    stoppable = true;
    int s = side;
    for (int i = 0; i < count; ++i) s = opponent[s];
    MoveList last;
    last.last = -1;
    genmoves(s, last);
    const int claimed = found > 0 ? 2 * found - 1 : -2 * found;
    const bool mates = count > 0 && count <= claimed && last.last < 0 &&
                       incheck(s, piecetable[s][0]) != 0;
    // Slot count is the first move, slot 1 the last.
    for (int i = 0; i < count; ++i) line.moves[count - i] = made[i];
    line.count = mates ? count : 0;
    for (int i = count - 1; i >= 0; --i) {
      s = opponent[s];
      unplaymove(s, made[i]);
      board.h = saved[i];
    }
    if (!mates) {
      found = 0;
      exact = false;
    }
  }

  std::memcpy(&flaglist[first], history, sizeof history);
  rootallow = nullptr;
  rootprefer = nullptr;
  return found;
}
