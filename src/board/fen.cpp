// The position loader: a FEN string onto the one board, checked first so
// that a refused string leaves the game as it was.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

int typeofletter(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'p': return PAWN;
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    case 'k': return KING;
    default: return 0;
  }
}

// The index a piece has on this square in the initial position, -1 if none.
int homeindex(int type, int colour, int sq) {
  const int f = file(sq), r = rank(sq);
  const int backrank = colour == WHITE ? 0 : 7;
  switch (type) {
    case KING: return 0;
    case QUEEN: return r == backrank && f == 3 ? 1 : -1;
    case ROOK: return r == backrank ? (f == 0 ? 2 : f == 7 ? 3 : -1) : -1;
    case BISHOP: return r == backrank ? (f == 2 ? 4 : f == 5 ? 5 : -1) : -1;
    case KNIGHT: return r == backrank ? (f == 1 ? 6 : f == 6 ? 7 : -1) : -1;
    case PAWN: return r == (colour == WHITE ? 1 : 6) ? 8 + f : -1;
    default: return -1;
  }
}

// The indices a piece of this type starts on, the likelier first: a bishop
// by the colour of its square, knights and rooks by their side of the board,
// pawns by file distance.
int preferred(int type, int sq, int out[8]) {
  const int f = file(sq);
  switch (type) {
    case QUEEN: out[0] = 1; return 1;
    case ROOK: out[0] = f < 4 ? 2 : 3; out[1] = f < 4 ? 3 : 2; return 2;
    case KNIGHT: out[0] = f < 4 ? 6 : 7; out[1] = f < 4 ? 7 : 6; return 2;
    case BISHOP: {
      const bool dark = (f + rank(sq)) % 2 == 0;  // c1 is dark, f1 light
      out[0] = dark ? 4 : 5;
      out[1] = dark ? 5 : 4;
      return 2;
    }
    case PAWN: {
      int n = 0;
      out[n++] = 8 + f;
      for (int dist = 1; dist < 8; ++dist)
        for (int g : {f - dist, f + dist})
          if (g >= 0 && g < 8) out[n++] = 8 + g;
      return n;
    }
    default: return 0;
  }
}

constexpr int startmaterial[7] = {0, 100, 300, 300, 500, 900, 0};

struct Placed {
  int sq, type, colour;
};

struct Parsed {
  Placed placed[64];
  int count = 0;
  int side = WHITE;
  char rights[9] = {};  // the castling letters as written: KQkq, files (A-H, a-h)
  int epfile = -1;      // file of the passed-over square, -1 for none
  int halfmoves = 0;
  int fullmoves = 1;    // the move number, 1 when none is given
};

void skipblanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// Reads and checks everything that needs no board; nullptr when it is sound.
const char* parse(const char* fen, Parsed& out) {
  const char* p = fen;
  skipblanks(p);
  int r = 7, f = 0;
  for (; *p != '\0' && *p != ' ' && *p != '\t'; ++p) {
    const char c = *p;
    if (c == '/') {
      if (f != 8 || r == 0) return "bad piece placement";
      --r;
      f = 0;
    } else if (c >= '1' && c <= '8') {
      f += c - '0';
      if (f > 8) return "bad piece placement";
    } else {
      const int type = typeofletter(c);
      if (type == 0) return "bad piece letter";
      if (f > 7) return "bad piece placement";
      const int colour = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
      if (type == PAWN && (r == 0 || r == 7)) return "pawn on a back rank";
      out.placed[out.count++] = {16 * r + f, type, colour};
      ++f;
    }
  }
  if (r != 0 || f != 8) return "bad piece placement";
  int pieces[3] = {}, kings[3] = {}, pawns[3] = {};
  for (int i = 0; i < out.count; ++i) {
    ++pieces[out.placed[i].colour];
    if (out.placed[i].type == KING) ++kings[out.placed[i].colour];
    if (out.placed[i].type == PAWN) ++pawns[out.placed[i].colour];
  }
  if (kings[WHITE] != 1 || kings[BLACK] != 1) return "each side needs exactly one king";
  if (pieces[WHITE] > 16 || pieces[BLACK] > 16) return "more than 16 pieces of a side";
  if (pawns[WHITE] > 8 || pawns[BLACK] > 8) return "more than 8 pawns of a side";

  skipblanks(p);
  if (*p == 'w')
    out.side = WHITE;
  else if (*p == 'b')
    out.side = BLACK;
  else
    return "side to move must be w or b";
  ++p;
  if (*p != '\0' && *p != ' ' && *p != '\t') return "side to move must be w or b";
  skipblanks(p);
  if (*p == '\0') return nullptr;  // placement and side alone: no rights

  if (*p == '-') {
    ++p;
  } else {
    int n = 0;
    for (; *p != '\0' && *p != ' ' && *p != '\t'; ++p) {
      if (std::strchr("KQkqABCDEFGHabcdefgh", *p) == nullptr || n == 8)
        return "bad castling rights";
      out.rights[n++] = *p;
    }
  }
  skipblanks(p);
  if (*p == '\0') return nullptr;

  if (*p == '-') {
    ++p;
  } else {
    const int wantrank = out.side == WHITE ? '6' : '3';
    if (*p < 'a' || *p > 'h' || p[1] != wantrank) return "bad en passant square";
    out.epfile = *p - 'a';
    p += 2;
  }
  if (*p != '\0' && *p != ' ' && *p != '\t') return "bad en passant square";
  skipblanks(p);
  if (*p == '\0') return nullptr;

  if (!std::isdigit(static_cast<unsigned char>(*p))) return "bad halfmove clock";
  int halfmoves = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (halfmoves < 1000) halfmoves = halfmoves * 10 + (*p - '0');
  out.halfmoves = halfmoves;
  skipblanks(p);
  // A number is all that may follow: the move number (0, as some write it, is 1).
  if (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) return "bad move number";
  int fullmoves = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (fullmoves < 100000) fullmoves = fullmoves * 10 + (*p - '0');
  if (fullmoves > 0) out.fullmoves = fullmoves;
  skipblanks(p);
  if (*p != '\0') return "text after the move number";
  return nullptr;
}

// Puts the parsed pieces on an empty board: home indices first, then each
// remaining piece on a free index of its own kind, then the highest free one.
void place(const Parsed& in) {
  bool done[64] = {};
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < in.count; ++i) {
      if (done[i]) continue;
      const Placed& pl = in.placed[i];
      int index = -1;
      if (pass == 0) {
        index = homeindex(pl.type, pl.colour, pl.sq);
      } else if (pass == 1) {
        int want[8];
        const int n = preferred(pl.type, pl.sq, want);
        for (int k = 0; k < n && index < 0; ++k)
          if (piecetable[pl.colour][want[k]] == -1) index = want[k];
      } else {
        for (int j = 15; j >= 1 && index < 0; --j)
          if (piecetable[pl.colour][j] == -1) index = j;
      }
      if (index < 0 || (piecetable[pl.colour][index] != -1)) continue;
      done[i] = true;
      piecetable[pl.colour][index] = pl.sq;
      board.sq[pl.sq] = {pl.type, index, pl.colour};
      if (pl.type == PAWN) ++pawnfield[pl.colour][file(pl.sq)];
      board.h.material[pl.colour] += startmaterial[pl.type];
    }
}

bool standson(int sq, int type, int colour) {
  return board.sq[sq].type == type && board.sq[sq].colour == colour;
}

// The right a castling letter gives, where king and rook stand for it: K
// and Q the outermost rook on that side of the king, a file letter the rook
// on that file. In standard chess only the king on e1 or e8 and the rooks
// in the corners count.
void castlingright(char letter) {
  const int colour = std::isupper(static_cast<unsigned char>(letter)) ? WHITE : BLACK;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const int home = colour == WHITE ? 0 : 112;
  const int king = piecetable[colour][0];
  if (king < home || king > home + 7) return;
  int rook = -1;
  if (!chess960) {
    if (king != home + 4) return;
    rook = c == 'K' || c == 'H' ? home + 7 : c == 'Q' || c == 'A' ? home : -1;
  } else if (c == 'K') {
    for (int s = home + 7; s > king && rook < 0; --s)
      if (standson(s, ROOK, colour)) rook = s;
  } else if (c == 'Q') {
    for (int s = home; s < king && rook < 0; ++s)
      if (standson(s, ROOK, colour)) rook = s;
  } else {
    rook = home + (c - 'A');
  }
  if (rook < 0 || rook == king || !standson(rook, ROOK, colour)) return;
  const int side = rook > king ? 0 : 1;
  (side == 0 ? board.h.castlek : board.h.castleq)[colour] = 1;
  castlerook[colour][side] = rook;
}

}  // namespace

bool loadfen(const char* fen, int* side, const char** why) {
  static Parsed in;  // static: no large frame, nothing allocated
  in = Parsed{};
  const char* fault = fen == nullptr ? "no position" : parse(fen, in);
  if (fault == nullptr) {
    // The check test needs the pieces on the board: keep the game to put back.
    static Board savedboard;
    static int savedpieces[3][16], savedpawns[3][8], savedrooks[3][2];
    savedboard = board;
    std::memcpy(savedrooks, castlerook, sizeof castlerook);
    const bool savedrule = castle960;
    std::memcpy(savedpieces, piecetable, sizeof piecetable);
    std::memcpy(savedpawns, pawnfield, sizeof pawnfield);
    const int savedstate = gamestate;

    initboard();  // constants, gamestate, header defaults
    for (Square& s : board.sq) s = emptysquare;
    for (int c = 0; c < 3; ++c) {
      for (int& p : piecetable[c]) p = -1;
      for (int& n : pawnfield[c]) n = 0;
    }
    Header& h = board.h;
    h.material[WHITE] = h.material[BLACK] = 0;
    h.posscore[WHITE] = h.posscore[BLACK] = 0;
    place(in);
    const int other = opponent[in.side];
    if (incheck(other, piecetable[other][0])) {
      fault = "the side not to move is in check";
      board = savedboard;
      std::memcpy(piecetable, savedpieces, sizeof piecetable);
      std::memcpy(pawnfield, savedpawns, sizeof pawnfield);
      std::memcpy(castlerook, savedrooks, sizeof castlerook);
      castle960 = savedrule;
      gamestate = savedstate;
    }
  }
  if (fault != nullptr) {
    if (why != nullptr) *why = fault;
    return false;
  }

  Header& h = board.h;
  // A right holds only while king and rook stand where they started.
  h.castlek[WHITE] = h.castleq[WHITE] = h.castlek[BLACK] = h.castleq[BLACK] = 0;
  // Standard chess keeps the corners initboard put in the table.
  if (chess960)
    for (int c = WHITE; c <= BLACK; ++c)
      for (int w = 0; w < 2; ++w) castlerook[c][w] = -1;
  for (const char* r = in.rights; *r != '\0'; ++r) castlingright(*r);
  setchess960(chess960);
  // The engine keeps the square of the pawn that advanced two, and only when
  // it really stands there with the passed-over squares empty.
  h.epsquare = -1;
  if (in.epfile >= 0) {
    const int mover = opponent[in.side];
    const int pawn = in.epfile + (mover == WHITE ? 48 : 64);
    const int passed = pawn + (mover == WHITE ? -16 : 16);
    if (standson(pawn, PAWN, mover) && board.sq[passed].colour == 0 &&
        board.sq[passed + (mover == WHITE ? -16 : 16)].colour == 0)
      h.epsquare = pawn;
  }
  // Plies count from 0; the fifty-move base lies halfmoves behind.
  const int halfmoves = in.halfmoves > 99 ? 99 : in.halfmoves;
  h.ply = halfmoves + 1;
  h.fiftybase = 1;
  h.transindex = keyfromscratch(0);
  h.boardhash = keyfromscratch(1);
  // No earlier position of the game is known: rows that match no key.
  for (int k = 0; k < h.ply; ++k) {
    flaglist[k] = h;
    flaglist[k].transindex = -1;
    positionlist[k] = Position{};
    oldmoves[k] = emptymove;
  }
  flaglist[h.ply] = h;
  plyoffset = 2 * (in.fullmoves - 1) + (in.side == BLACK ? 1 : 0) - h.ply;
  *side = in.side;
  return true;
}

bool findmove(int side, const char* word, Move& move) {
  if (word == nullptr || std::strlen(word) < 4) return false;
  const auto sq = [](const char* c) {
    if (c[0] < 'a' || c[0] > 'h' || c[1] < '1' || c[1] > '8') return -1;
    return (c[0] - 'a') + 16 * (c[1] - '1');
  };
  const int from = sq(word), to = sq(word + 2);
  if (from < 0 || to < 0) return false;
  int promo = QUEEN;
  if (word[4] != '\0' && word[4] != ' ') {
    promo = typeofletter(word[4]);
    if (promo < KNIGHT || promo > QUEEN) return false;
  }
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  for (int i = 0; i <= list.last; ++i) {
    const Move& m = list.moves[i];
    if (m.from == from && m.to == to && (m.special <= 0 || m.special == promo)) {
      move = m;
      return true;
    }
  }
  return false;
}

void recordandplay(int side, const Move& move) {
  oldmoves[board.h.ply] = move;
  flaglist[board.h.ply] = board.h;
  positionlist[board.h.ply] = currentposition(side);
  playmove(side, move);
}

bool playline(const char* moves, int* side) {
  const char* p = moves;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == '\0') return true;
    char word[8] = {};
    int n = 0;
    while (p[n] != '\0' && p[n] != ' ' && n < 7) {
      word[n] = p[n];
      ++n;
    }
    if (p[n] != '\0' && p[n] != ' ') return false;
    p += n;
    Move m;
    if (board.h.ply >= MAXGAMEPLY || !findmove(*side, word, m)) return false;
    recordandplay(*side, m);
    *side = opponent[*side];
  }
}

std::uint64_t perft(int side, int depth) {
  MoveList list;
  list.last = -1;
  genmoves(side, list);
  if (depth <= 1) return depth <= 0 ? 1 : static_cast<std::uint64_t>(list.last + 1);
  std::uint64_t total = 0;
  for (int i = 0; i <= list.last; ++i) {
    const Header saved = board.h;
    playmove(side, list.moves[i]);
    total += perft(opponent[side], depth - 1);
    unplaymove(side, list.moves[i]);
    board.h = saved;
  }
  return total;
}
