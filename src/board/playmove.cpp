// Making and taking back moves with every derived quantity kept up to date.
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

// Piece keys use row type plus this offset in transtindex, indexed by colour: white takes rows 1
// to 6 and black 7 to 12, so a black knight is 2 + 6 = 8. Row 0 holds the keys of empty squares.
constexpr int rowoffset[3] = {0, 0, 6};
constexpr int forwardstep[3] = {0, 16, -16};
// Indexed by how many enemy pieces above a pawn the arriving pawn attacks, so forking two earns 50
// rather than twice 10.
constexpr int pawnattackbonus[3] = {0, 10, 50};

inline int normalisekey(int key) {
  // A move changes a key by a few table values, so one step nearly always
  // brings it back into range.
  if (key < 0) key += KEYRANGE;
  if (key >= KEYRANGE) key -= KEYRANGE;
  if (key >= 0 && key < KEYRANGE) return key;
  while (key < 0) key += KEYRANGE;
  // The remainder of a negative number would stay negative, so the loop above must finish first.
  return key % KEYRANGE;
}

// Castling by the Chess960 rule. The keys follow both pieces, so that they
// stay what initboard would compute; the positional score as for standard
// castling: the king's square values and a flat 20.
void playcastle(int colour, const Move& m) {
  Header& h = board.h;
  const int k = m.from, r = m.to, kd = castledking(m), rd = castledrook(m);
  const int krow = KING + rowoffset[colour], rrow = ROOK + rowoffset[colour];
  h.ply += 1;
  placecastle(colour, m);
  h.posscore[colour] += sv[colour][KING][kd] - sv[colour][KING][k] + 20;
  int* keys[2] = {&h.transindex, &h.boardhash};
  for (int i = 0; i < 2; ++i) {
    const int(&t)[16][128] = transtindex[i];
    // Empty squares have keys too, so each origin gains one and each destination loses one. Where
    // the two sets overlap the terms cancel: a king on f1 and a rook on g1 swap places, and all
    // four empty terms vanish.
    const int key = *keys[i] - t[krow][k] - t[rrow][r] + t[0][k] + t[0][r] - t[0][kd] - t[0][rd] +
                    t[krow][kd] + t[rrow][rd];
    *keys[i] = normalisekey(key);
  }
  h.epsquare = -1;
  h.castlek[colour] = 0;
  h.castleq[colour] = 0;
  if (h.ply < HISTORYROWS) flaglist[h.ply] = h;
}

}  // namespace

// Here m.to is the rook's square. Both pieces are copied and both origins cleared before either is
// set down, because a destination may be the other piece's origin, or its own.
void placecastle(int colour, const Move& m) {
  const int kd = castledking(m), rd = castledrook(m);
  const Square king = board.sq[m.from], rook = board.sq[m.to];
  board.sq[m.from] = emptysquare;
  board.sq[m.to] = emptysquare;
  board.sq[kd] = king;
  board.sq[rd] = rook;
  piecetable[colour][king.index & 15] = kd;
  piecetable[colour][rook.index & 15] = rd;
}

// Mirrors placecastle with the same copy-first order. Neither touches the header, which lets the
// legality test use the pair on its own.
void liftcastle(int colour, const Move& m) {
  const int kd = castledking(m), rd = castledrook(m);
  const Square king = board.sq[kd], rook = board.sq[rd];
  board.sq[kd] = emptysquare;
  board.sq[rd] = emptysquare;
  board.sq[m.from] = king;
  board.sq[m.to] = rook;
  piecetable[colour][king.index & 15] = m.from;
  piecetable[colour][rook.index & 15] = m.to;
}

void playmove(int colour, const Move& move) {
  if (move.special == CASTLING) [[unlikely]] {
    playcastle(colour, move);
    return;
  }
  Header& h = board.h;
  const int opp = opponent[colour];
  const int p = move.piece;
  const int from = move.from;
  const int to = move.to;
  const int row = p + rowoffset[colour];
  const int(&t0)[16][128] = transtindex[0];
  const int(&t1)[16][128] = transtindex[1];

  h.ply += 1;
  // The target's type has to be read before the mover overwrites it on the next line.
  h.material[opp] -= piecevalue[board.sq[to].type];
  board.sq[to] = board.sq[from];
  board.sq[from] = emptysquare;
  h.posscore[colour] += sv[colour][p][to] - sv[colour][p][from];
  // The mover's key shifts and its origin becomes empty. What stood on the target, a piece or
  // emptiness, is taken out in the branches below.
  int k0 = h.transindex + t0[row][to] - t0[row][from] + t0[0][from];
  int k1 = h.boardhash + t1[row][to] - t1[row][from] + t1[0][from];

  if (move.captured > 0) {
    const int crow = move.captured + rowoffset[opp];
    h.posscore[opp] -= sv[opp][move.captured][to];
    k0 -= t0[crow][to];
    k1 -= t1[crow][to];
    piecetable[opp][move.cindex] = -1;
    if (move.captured == PAWN) pawnfield[opp][file(to)] -= 1;
    // A pawn changes file only by capturing, so the file counts move here: e4xd5 adds one on d and
    // takes one from e.
    if (p == PAWN) {
      pawnfield[colour][file(to)] += 1;
      pawnfield[colour][file(from)] -= 1;
    }
  } else {
    k0 -= t0[0][to];
    k1 -= t1[0][to];
  }
  piecetable[colour][move.pindex] = to;

  if (move.special == -1) {
    // The victim stands beside the mover's origin, where the double step ended.
    board.sq[h.epsquare] = emptysquare;
    h.material[opp] -= 100;
    piecetable[opp][move.cindex] = -1;
  }
  // The right lasts a single ply. It is cleared after the capture above has used it and before a
  // double step below can set it again.
  h.epsquare = -1;

  if (p == KING) {
    const int dist = to - from;
    if (dist == 2 || dist == -2) {
      // From e1 (4) to g1 (6) the rook goes from 7 to 5; to c1 (2) it goes from 0 to 3.
      const int rookfrom = to > from ? to + 1 : to - 2;
      const int rookto = to > from ? from + 1 : from - 1;
      board.sq[rookto] = board.sq[rookfrom];
      board.sq[rookfrom] = emptysquare;
      piecetable[colour][board.sq[rookto].index] = rookto;
      h.posscore[colour] += 20;
    }
    h.castlek[colour] = 0;
    h.castleq[colour] = 0;
  } else if (p == PAWN) {
    if (move.special > 0) {
      const int prow = move.special + rowoffset[colour];
      const int pawnrow = PAWN + rowoffset[colour];
      // The pawn was already booked on the target as a pawn, so its file count, material and key
      // are exchanged for those of the new piece.
      pawnfield[colour][file(to)] -= 1;
      board.sq[to].type = move.special;
      h.material[colour] += piecevalue[move.special] - 100;
      k0 += t0[prow][to] - t0[pawnrow][to];
      k1 += t1[prow][to] - t1[pawnrow][to];
    }
    // This is the pawn's own square, not the one it skipped; pawnmoves compares it with the
    // squares beside the capturing pawn.
    if (to - from == 32 || to - from == -32) h.epsquare = to;
    const int ahead = to + forwardstep[colour];
    int n = 0;
    for (int q : {ahead - 1, ahead + 1})
      if (onboard(q) && board.sq[q].colour == opp && board.sq[q].type > PAWN) ++n;
    h.posscore[colour] += pawnattackbonus[n];
    h.fiftybase = h.ply;
  } else if (p == ROOK) {
    // Only the rook that left its start square loses the right: another
    // rook on the same file may come and go while that rook stays.
    if (from == castlerook[colour][1]) h.castleq[colour] = 0;
    if (from == castlerook[colour][0]) h.castlek[colour] = 0;
  }

  if (move.captured != 0) {
    h.fiftybase = h.ply;
    // Testing the square is enough: if something other than the original rook is captured there,
    // that right has already gone. A rook taking h8 from h1 costs both sides their kingside right,
    // one here and one above.
    if (to == castlerook[BLACK][1])
      h.castleq[BLACK] = 0;
    else if (to == castlerook[BLACK][0])
      h.castlek[BLACK] = 0;
    else if (to == castlerook[WHITE][1])
      h.castleq[WHITE] = 0;
    else if (to == castlerook[WHITE][0])
      h.castlek[WHITE] = 0;
  }

  h.transindex = normalisekey(k0);
  h.boardhash = normalisekey(k1);
  // Callers keep ply inside the history; the test keeps a broken caller from
  // writing past it.
  if (h.ply < HISTORYROWS) flaglist[h.ply] = h;
}

// Restores squares, piece table and pawn file counts only. The header keeps its values from after
// the move, ply included, so a caller that needs the earlier one must put it back itself.
void unplaymove(int colour, const Move& move) {
  if (move.special == CASTLING) [[unlikely]] {
    liftcastle(colour, move);
    return;
  }
  const int opp = opponent[colour];
  const int from = move.from;
  const int to = move.to;

  piecetable[colour][move.pindex] = from;
  board.sq[from] = board.sq[to];
  board.sq[to] = emptysquare;
  if (move.captured > 0) {
    board.sq[to] = {move.captured, move.cindex, opp};
    piecetable[opp][move.cindex] = to;
    if (move.captured == PAWN) pawnfield[opp][file(to)] += 1;
    if (move.piece == PAWN) {
      pawnfield[colour][file(to)] -= 1;
      pawnfield[colour][file(from)] += 1;
    }
  }
  if (move.piece == KING && (to - from == 2 || to - from == -2)) {
    // Here the rook is found beside the king's destination: after e1g1 it goes from 5 back to 7.
    const int rookat = to > from ? to - 1 : to + 1;
    const int rookhome = to > from ? to + 1 : to - 2;
    piecetable[colour][board.sq[rookat].index] = rookhome;
    board.sq[rookhome] = board.sq[rookat];
    board.sq[rookat] = emptysquare;
  }
  if (move.piece == PAWN) {
    if (move.special > 0) {
      // The square came back carrying the promoted type. The count added next offsets the one
      // playmove removed for the promotion.
      board.sq[from].type = PAWN;
      pawnfield[colour][file(to)] += 1;
    } else if (move.special == -1) {
      // The general capture code above put the victim on the target, so it is moved to its real
      // square: for a white capture landing on d6 (83), 83 - 16 = 67, which is d5.
      const int v = to - forwardstep[colour];
      board.sq[v] = {move.captured, move.cindex, opp};
      board.sq[to] = emptysquare;
      piecetable[opp][move.cindex] = v;
    }
  }
}
