// The UCI front end: the driver's second protocol, entered when the first line
// the program reads is "uci". It sets positions, runs the same search under a
// millisecond clock, and reads standard input while the search runs.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// The line being handled.
char line[INBUF];

// Words of a line: blanks and tabs separate them.
const char* skipblanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
bool isword(const char* p, const char* w) {
  const std::size_t n = std::strlen(w);
  return std::strncmp(p, w, n) == 0 && (p[n] == '\0' || p[n] == ' ' || p[n] == '\t');
}
const char* nextword(const char* p) {
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  return skipblanks(p);
}
// Copies one word into out (at most size - 1 bytes; longer words are cut).
void copyword(const char* p, char* out, std::size_t size) {
  std::size_t n = 0;
  while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t' && n + 1 < size) {
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
}

// ---- the game ------------------------------------------------------------------------

int side = WHITE;  // side to move in the position set up

// What the position was built from, so that a GUI that repeats the game with
// one move more has only the new moves played, as in a game at the console:
// the base ("startpos" or the FEN as given) and the moves played on it since.
char base[256] = "startpos";
int baseply = 0;
int played = 0;

void newgame() {
  resetgame();
  flaglist[0] = board.h;
  side = WHITE;
  std::strcpy(base, "startpos");
  baseply = 0;
  played = 0;
}

// The word names the same move as the one recorded.
bool samemove(const char* word, const Move& m) {
  char text[6];
  movetext(m, text);
  return std::strcmp(word, text) == 0 || (m.special == QUEEN && std::strncmp(word, text, 4) == 0 &&
                                          word[4] == '\0');
}

// A legal move of the side to move, strictly as UCI writes it.
bool legalword(const char* word, Move& m) {
  const std::size_t n = std::strlen(word);
  if (n != 4 && n != 5) return false;
  if (!findmove(side, word, m)) return false;
  return n == 4 || m.special > 1;
}

void position(const char* p) {
  char fen[sizeof base];
  const char* moves = nullptr;
  if (isword(p, "startpos")) {
    std::strcpy(fen, "startpos");
    p = nextword(p);
  } else if (isword(p, "fen")) {
    p = nextword(p);
    const char* end = p;
    while (*end != '\0' && !isword(end, "moves")) end = nextword(end);
    std::size_t n = static_cast<std::size_t>(end - p);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    if (n == 0 || n >= sizeof fen) {
      say("info string error: position fen needs a FEN");
      return;
    }
    std::memcpy(fen, p, n);
    fen[n] = '\0';
    p = end;
  } else {
    say("info string error: position needs startpos or fen");
    return;
  }
  if (isword(p, "moves")) moves = nextword(p);
  else if (*p != '\0') {
    char shown[128];
    printable(p, sizeof shown, shown, sizeof shown);
    say("info string error: unexpected text in position: %s", shown);
    return;
  }

  // Same base and the moves played so far repeated: play only the new ones.
  int same = std::strcmp(fen, base) == 0 ? 0 : -1;
  const char* rest = moves;
  if (same == 0) {
    for (; same < played; ++same) {
      char word[8];
      if (rest == nullptr || *rest == '\0') break;
      copyword(rest, word, sizeof word);
      if (!samemove(word, oldmoves[baseply + same])) break;
      rest = nextword(rest);
    }
    if (same < played) same = -1;
  }

  if (same < 0) {
    int newside = WHITE;
    if (std::strcmp(fen, "startpos") == 0) {
      initboard();
    } else {
      const char* why = "not a legal position";
      if (!loadfen(fen, &newside, &why)) {
        char shown[sizeof fen];
        printable(fen, sizeof fen, shown, sizeof shown);
        say("info string error: bad FEN (%s): %s", why, shown);
        return;
      }
    }
    // A fresh position: phase, values and square tables as for a new game.
    initsquaretable();
    flaglist[board.h.ply] = board.h;
    side = newside;
    std::strcpy(base, fen);
    baseply = board.h.ply;
    played = 0;
    rest = moves;
  }

  while (rest != nullptr && *rest != '\0') {
    char word[8];
    copyword(rest, word, sizeof word);
    Move m;
    char shown[64];
    if (board.h.ply >= MAXGAMEPLY || !legalword(word, m)) {
      char whole[32];
      copyword(rest, whole, sizeof whole);
      printable(whole, sizeof whole, shown, sizeof shown);
    }
    if (board.h.ply >= MAXGAMEPLY) {
      say("info string error: the game is too long for more moves: %s", shown);
      return;
    }
    if (!legalword(word, m)) {
      say("info string error: illegal move: %s", shown);
      return;
    }
    recordandplay(side, m);
    side = opponent[side];
    ++played;
    rest = nextword(rest);
  }
}

// ---- the search ------------------------------------------------------------------------

struct Limits {
  std::int64_t start;     // clock when the time limits began (go, or ponderhit)
  std::int64_t begun;     // clock at go
  std::int64_t target;    // soft limit in ms, 0 for none
  std::int64_t hard;      // hard limit in ms, 0 for none
  std::int64_t nodes;     // node limit, 0 for none
  bool clock;             // time from the game clock
  bool infinite;          // bestmove only after stop
  bool pondering;         // go ponder, no ponderhit yet
  bool stop;              // stop or quit seen
  bool quit;
  int rootply;
  std::int64_t lastreport;  // clock at the end of the previous complete iteration
  std::int64_t lastspan;    // length of the iteration before it
  std::int64_t lastinfo;    // clock at the last info line
  int depth;                // the iteration running
  int done;                 // the deepest complete iteration
};
Limits lim;

// Progress lines come once the search has run this long, and this far apart.
constexpr std::int64_t PROGRESSMS = 1000;

// The line of the last report and its length, for the ponder move.
PvLine bestline;
int bestlength = 0;

// searchmoves: the root moves allowed.
Move allowed[MAXMOVES];
int nallowed = 0;

bool rootallowed(const Move& m) {
  for (int i = 0; i < nallowed; ++i)
    if (allowed[i].from == m.from && allowed[i].to == m.to && allowed[i].special == m.special)
      return true;
  return false;
}

// The lines that arrive while the search runs: isready is answered, stop,
// quit and ponderhit act at once, anything else waits for the search to end.
bool midsearch(const char* text) {
  const char* p = skipblanks(text);
  if (isword(p, "isready")) {
    say("readyok");
  } else if (isword(p, "stop")) {
    lim.stop = true;
  } else if (isword(p, "quit")) {
    lim.stop = lim.quit = true;
  } else if (isword(p, "ponderhit")) {
    if (lim.pondering) {
      lim.pondering = false;
      lim.start = readms();
    }
  } else {
    return false;
  }
  return true;
}

void pollinput(bool wait) {
  scaninput(wait, midsearch);
  // Nothing more can come: the GUI is gone, and the search ends at once.
  if (inended) lim.stop = true;
}

bool stopnow() {
  pollinput(false);
  if (lim.stop) return true;
  const std::int64_t now = readms();
  if (now - lim.lastinfo >= PROGRESSMS) {
    uciprogress(lim.depth, 0, now - lim.begun);
    lim.lastinfo = now;
  }
  if (strengthspent()) return true;
  if (lim.pondering) return false;
  if (lim.hard > 0 && now - lim.start >= lim.hard) return true;
  return lim.nodes > 0 && nodes >= lim.nodes;
}

void rootmove(const Move& m, int number, int depth) {
  lim.depth = depth;
  const std::int64_t now = readms();
  if (now - lim.begun >= PROGRESSMS) ucicurrmove(depth, m, number);
}

// A mate score's text, from the probe (below).
void matetext(int score, char* out, std::size_t size, PvLine* shown);

// Score as UCI shows it: centipawns of a pawn of 100, or mate in moves. The
// scores carry no distance: the mate probe gives it, and the line to show,
// which replaces the search's (shown, or without it the best line).
void scoretext(int score, [[maybe_unused]] int length, char* out, std::size_t size,
               PvLine* shown = nullptr) {
  if (score >= 9999 || score <= -9999) {
    matetext(score, out, size, shown);
  } else {
    std::snprintf(out, size, "cp %d", score * 100 / 125);
  }
}

// How many moves of the line are legal in sequence from the root (the line
// keeps its order of play in slots length down to 1). A line can carry moves
// left over from another branch, so each one is matched against the moves
// generated where it would be played, and the generated move is what is
// made: its captured piece is the one that stands there.
int legalprefix(const PvLine& pv, int length) {
  int n = 0;
  int s = side;
  Header saved[PVSLOTS];
  Move made[PVSLOTS];
  for (int i = length; i >= 1 && board.h.ply < HISTORYROWS - 2; --i) {
    MoveList list;
    list.last = -1;
    genmoves(s, list);
    const Move& m = pv.moves[i];
    int found = -1;
    for (int j = 0; j <= list.last && found < 0; ++j)
      if (list.moves[j].from == m.from && list.moves[j].to == m.to &&
          list.moves[j].special == m.special)
        found = j;
    if (found < 0) break;
    saved[n] = board.h;
    made[n] = list.moves[found];
    playmove(s, made[n]);
    ++n;
    s = opponent[s];
  }
  for (int k = n - 1; k >= 0; --k) {
    s = opponent[s];
    unplaymove(s, made[k]);
    board.h = saved[k];
  }
  return n;
}

// A mate score's distance, from the probe; kept for the rest of the search
// while the score's side stays the same: the best line's, and under MultiPV
// one for each root move's line.
struct MateCache {
  bool valid;
  int sign;        // the search's score: 1 mating, -1 mated
  Move first;      // first move of the search's line, from -1 for none
  int moves;       // the probe's answer: N, -N, or 0 for none
  bool exact;
  PvLine line;
};
MateCache matecache;
MateCache linecache[MAXROOTLINES];
int nlinecache = 0;

// The root move a line's probe is held to.
Move onlymove;
bool onlythis(const Move& m) {
  return m.from == onlymove.from && m.to == onlymove.to && m.special == onlymove.special;
}

// Nodes the probe may spend: its full budget, less under a clock when the
// hard limit is near (at a rate it keeps to on slow machines).
std::int64_t matebudget() {
  constexpr std::int64_t perms = 1000;
  if (lim.hard <= 0 || lim.pondering) return MATENODES;
  const std::int64_t left = lim.hard - (readms() - lim.start);
  if (left <= 0) return 1;
  return left * perms < MATENODES ? left * perms : MATENODES;
}

// Replaces a mate score's text and line by the probe's where it established
// one: the true distance, or a bound on the safe side (a mate no shorter, a
// defence no longer than exists), with a line that ends in the mate. Without
// an answer a mating score shows as its centipawns: no distance is claimed.
void matetext(int score, char* out, std::size_t size, PvLine* shown) {
  const int sign = score > 0 ? 1 : -1;
  MateCache* c = &matecache;
  if (shown != nullptr) {
    // A MultiPV line: the mate of its own first move.
    if (shown->count <= 0 || legalprefix(*shown, shown->count) == 0) {
      std::snprintf(out, size, "cp %d", score * 100 / 125);
      return;
    }
    onlymove = shown->moves[shown->count];
    c = nullptr;
    for (int k = 0; k < nlinecache && c == nullptr; ++k)
      if (linecache[k].sign == sign && onlythis(linecache[k].first)) c = &linecache[k];
    if (c == nullptr && nlinecache < MAXROOTLINES) {
      c = &linecache[nlinecache++];
      c->valid = true;
      c->sign = sign;
      c->first = onlymove;
      const std::int64_t share = matebudget() / (rootlines > 1 ? rootlines : 1);
      c->moves = matedistance(side, MATEMAXMOVES, share > 10000 ? share : 10000, c->line,
                              c->exact, sign, &onlymove, onlythis);
    }
    if (c == nullptr) {
      std::snprintf(out, size, "cp %d", score * 100 / 125);
      return;
    }
  } else {
    Move first = emptymove;
    if (bestlength > 0 && legalprefix(bestline, bestlength) > 0)
      first = bestline.moves[bestlength];
    // An exact distance belongs to the position, whatever the line; a bound
    // may improve with the search's new first move tried first.
    const bool samefirst = c->first.from == first.from && c->first.to == first.to &&
                           c->first.special == first.special;
    if (!c->valid || c->sign != sign || (!c->exact && !samefirst)) {
      c->valid = true;
      c->sign = sign;
      c->first = first;
      c->moves = matedistance(side, MATEMAXMOVES, matebudget(), c->line, c->exact, sign,
                              first.from >= 0 ? &first : nullptr,
                              nallowed > 0 ? rootallowed : nullptr);
    }
  }
  const int moves = c->moves;
  if (moves != 0 && (c->exact || (moves > 0) == (sign > 0))) {
    std::snprintf(out, size, "mate %d", moves);
    if (c->line.count > 0 && legalprefix(c->line, c->line.count) == c->line.count) {
      if (shown != nullptr) {
        *shown = c->line;
      } else {
        bestline = c->line;
        bestlength = c->line.count;
      }
    }
    return;
  }
  std::snprintf(out, size, "cp %d", score * 100 / 125);
}

// The line as far as it is legal (a table move in it might not be), as the
// words after pv; "" when not one move is.
void pvwords(const PvLine& pvl, int length, char* out, std::size_t size) {
  const int n = legalprefix(pvl, length);
  std::size_t at = 0;
  out[0] = '\0';
  for (int i = length; i > length - n && at < size; --i) {
    char text[6];
    movetext(pvl.moves[i], text);
    const char* head = i == length ? " pv" : "";
    at += static_cast<std::size_t>(std::snprintf(out + at, size - at, "%s %s", head, text));
  }
}

bool report(const IterationReport& r) {
  const std::int64_t now = readms();
  strengthnote(r);
  if (r.searched > 0 && r.length > 0) {
    bestline.count = r.line->count;
    for (int i = 1; i <= r.length && i < PVSLOTS; ++i) bestline.moves[i] = r.line->moves[i];
    bestlength = r.length < PVSLOTS ? r.length : PVSLOTS - 1;
  }
  if (!r.complete) return false;
  lim.done = r.depth;
  lim.lastinfo = now;

  const std::int64_t ms = now - lim.begun;
  const long long nps = static_cast<long long>(ms > 0 ? nodes * 1000 / ms : nodes * 1000);
  char score[32];
  char pv[PVSLOTS * 6 + 8];
  if (r.nlines > 0) {
    // MultiPV: every line is exact, best first.
    for (int k = 0; k < r.nlines; ++k) {
      PvLine shown = r.lines[k];
      scoretext(r.moves->moves[k].score, shown.count, score, sizeof score, &shown);
      pvwords(shown, shown.count, pv, sizeof pv);
      say("info depth %d seldepth %d multipv %d score %s nodes %lld nps %lld time %lld%s", r.depth,
          maxply - lim.rootply, k + 1, score, static_cast<long long>(nodes), nps,
          static_cast<long long>(ms), pv);
    }
  } else {
    scoretext(r.score, r.length, score, sizeof score);
    // A score on the edge of the window is only a bound: a re-search follows.
    // (A mate is exact whatever the window: no score lies beyond it.)
    const bool mate = r.score >= 10000 || r.score <= -10000;
    const char* bound = mate                                  ? ""
                        : r.score <= r.low && r.low > -10000   ? " upperbound"
                        : r.score >= r.high && r.high < 10000 ? " lowerbound"
                                                              : "";
    pvwords(bestline, bestlength, pv, sizeof pv);
    say("info depth %d seldepth %d score %s%s nodes %lld nps %lld time %lld%s", r.depth,
        maxply - lim.rootply, score, bound, static_cast<long long>(nodes), nps,
        static_cast<long long>(ms), pv);
  }

  // Whether to start another iteration.
  const std::int64_t span = now - lim.lastreport;
  const std::int64_t before = lim.lastspan;
  lim.lastreport = now;
  lim.lastspan = span;
  if (lim.stop || strengthspent()) return false;
  if (lim.pondering || lim.infinite) return true;
  if (lim.nodes > 0 && nodes >= lim.nodes) return false;
  if (!lim.clock) return true;
  if (r.searched == 1) return false;  // the only move: no time to spend on it
  // The next iteration is expected to take this one's length times the growth
  // seen from the one before (between 2 and 6 times). Start it only if it can
  // end by twice the target and before the hard limit.
  std::int64_t growth = before > 0 ? (span + before - 1) / before : 4;
  if (growth < 2) growth = 2;
  if (growth > 6) growth = 6;
  const std::int64_t elapsed = now - lim.start;
  const std::int64_t end = elapsed + span * growth;
  return elapsed < lim.target && end <= 2 * lim.target && end <= lim.hard;
}

bool gokeyword(const char* p) {
  static constexpr const char* keys[] = {"wtime", "btime", "winc",     "binc",
                                         "movestogo", "movetime", "depth", "nodes",
                                         "mate", "infinite", "ponder", "searchmoves"};
  for (const char* k : keys)
    if (isword(p, k)) return true;
  return false;
}

// Reads the number after a go keyword; false (and a message) without one. A
// word that is no number is passed over with its keyword.
bool gonumber(const char*& p, const char* key, std::int64_t& value, bool positive) {
  const char* q = nextword(p);
  int v = 0;
  const char* r = q;
  if (!scanint(r, v) || (*r != '\0' && *r != ' ' && *r != '\t') || (positive && v < 1)) {
    say("info string error: go %s needs a %snumber", key, positive ? "positive " : "");
    p = *q == '\0' || gokeyword(q) ? q : nextword(q);
    return false;
  }
  value = v;
  p = nextword(q);
  return true;
}

// A word that has the form of a move: e2e4, e7e8q.
bool movelike(const char* w) {
  const std::size_t n = std::strlen(w);
  if (n != 4 && n != 5) return false;
  const bool squares = w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[2] >= 'a' &&
                       w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
  return squares && (n == 4 || std::strchr("nbrq", w[4]) != nullptr);
}

void printbest(bool moved) {
  if (!moved) {
    say("bestmove 0000");
    return;
  }
  char best[6], ponder[6] = "";
  movetext(bmove, best);
  const Move& top = bestline.moves[bestlength];
  if (bestlength >= 2 && top.from == bmove.from && top.to == bmove.to &&
      top.special == bmove.special && legalprefix(bestline, bestlength) >= 2)
    movetext(bestline.moves[bestlength - 1], ponder);
  if (ponder[0] != '\0')
    say("bestmove %s ponder %s", best, ponder);
  else
    say("bestmove %s", best);
}

// A mate of the side to move in at most n moves from the probe, reported as
// a search would report it and left as the move to play; false without one.
bool gomate(int n) {
  PvLine found;
  bool exact = false;
  const int moves = matedistance(side, n, MATENODES, found, exact, 1, nullptr,
                                 nallowed > 0 ? rootallowed : nullptr);
  if (moves <= 0 || moves > n || found.count == 0 ||
      legalprefix(found, found.count) != found.count)
    return false;
  bestline = found;
  bestlength = found.count;
  bmove = found.moves[found.count];
  const std::int64_t ms = readms() - lim.begun;
  const std::int64_t nps = ms > 0 ? matenodes * 1000 / ms : matenodes * 1000;
  char pv[PVSLOTS * 6 + 8] = "";
  std::size_t at = 0;
  for (int i = found.count; i >= 1; --i) {
    char text[6];
    movetext(found.moves[i], text);
    at += static_cast<std::size_t>(std::snprintf(pv + at, sizeof pv - at, " %s", text));
  }
  say("info depth %d seldepth %d score mate %d nodes %lld nps %lld time %lld pv%s", 2 * moves - 1,
      found.count, moves, static_cast<long long>(matenodes), static_cast<long long>(nps),
      static_cast<long long>(ms), pv);
  return true;
}

// Under infinite and ponder the answer waits for stop (or ponderhit).
void waitforstop() {
  while ((lim.infinite || lim.pondering) && !lim.stop && !inended) pollinput(true);
  inkept = 0;
}

// A go without a limit that could be read searches this long.
constexpr std::int64_t FALLBACKMS = 1000;

// Runs one search for the side to move; true unless quit came in the meantime.
bool go(const char* p) {
  constexpr std::int64_t NONE = INT64_MIN;
  std::int64_t wtime = NONE, btime = NONE, winc = 0, binc = 0, movestogo = 0, movetime = 0,
               depth = 0, nodelimit = 0, mate = 0;
  bool infinite = false, ponder = false, bad = false;
  nallowed = 0;
  while (*p != '\0') {
    if (isword(p, "wtime")) bad |= !gonumber(p, "wtime", wtime, false);
    else if (isword(p, "btime")) bad |= !gonumber(p, "btime", btime, false);
    else if (isword(p, "winc")) bad |= !gonumber(p, "winc", winc, false);
    else if (isword(p, "binc")) bad |= !gonumber(p, "binc", binc, false);
    else if (isword(p, "movestogo")) bad |= !gonumber(p, "movestogo", movestogo, false);
    else if (isword(p, "movetime")) bad |= !gonumber(p, "movetime", movetime, true);
    else if (isword(p, "depth")) bad |= !gonumber(p, "depth", depth, true);
    else if (isword(p, "nodes")) bad |= !gonumber(p, "nodes", nodelimit, true);
    else if (isword(p, "mate")) bad |= !gonumber(p, "mate", mate, true);
    else if (isword(p, "infinite")) { infinite = true; p = nextword(p); }
    else if (isword(p, "ponder")) { ponder = true; p = nextword(p); }
    else if (isword(p, "searchmoves")) {
      p = nextword(p);
      char word[8];
      Move m;
      while (*p != '\0' && !gokeyword(p)) {
        char whole[32];
        copyword(p, whole, sizeof whole);
        copyword(p, word, sizeof word);
        if (!movelike(whole)) break;
        if (legalword(word, m)) {
          if (nallowed < MAXMOVES) allowed[nallowed++] = m;
        } else {
          say("info string error: searchmoves: illegal move: %s", whole);
        }
        p = nextword(p);
      }
    } else {
      char word[32], shown[64];
      copyword(p, word, sizeof word);
      printable(word, sizeof word, shown, sizeof shown);
      say("info string error: unknown go parameter: %s", shown);
      bad = true;
      p = nextword(p);
    }
  }

  lim = Limits{};
  lim.begun = lim.start = lim.lastreport = lim.lastinfo = readms();
  lim.rootply = board.h.ply;
  lim.infinite = infinite;
  lim.pondering = ponder;
  lim.depth = 1;

  // A finished game: nothing to search.
  MoveList legal;
  legal.last = -1;
  genmoves(side, legal);
  const char* over = nullptr;
  if (legal.last < 0)
    over = incheck(side, piecetable[side][0]) ? "info depth 0 score mate 0"
                                              : "info depth 0 score cp 0";
  else if (board.h.ply >= MAXGAMEPLY)
    over = "length";
  if (over != nullptr) {
    if (legal.last < 0)
      say("%s", over);
    else
      say("info string the game is over by its length: %d half-moves", MAXGAMEPLY);
    waitforstop();
    printbest(false);
    return !lim.quit;
  }

  const std::int64_t mytime = side == WHITE ? wtime : btime;
  const std::int64_t othertime = side == WHITE ? btime : wtime;
  const std::int64_t myinc = side == WHITE ? winc : binc;
  if (mytime != NONE) {
    // A negative clock (an overstep) is an empty one: move at once.
    const int togo = static_cast<int>(movestogo > 0 && movestogo < 1000 ? movestogo : 0);
    const MoveTime t = clocktime(mytime, myinc, togo);
    lim.clock = true;
    lim.target = t.target;
    lim.hard = t.hard;
  } else if (othertime != NONE) {
    say("info string error: go has a clock for the other side only");
    bad = true;
  }
  if (movetime > 0) {
    const MoveTime t = fixedtime(movetime);
    if (lim.hard == 0 || t.hard < lim.hard) lim.hard = t.hard;
    if (lim.target == 0 || t.target < lim.target) lim.target = t.target;
  }
  if (nodelimit > 0) lim.nodes = nodelimit;
  lim.nodes = strengthnodes(lim.nodes);
  maxdepth = 31;
  if (depth > 0) maxdepth = static_cast<int>(depth < 31 ? depth : 31);
  // A mate in n moves lies within 2n - 1 plies.
  if (mate > 0 && 2 * mate - 1 < maxdepth) maxdepth = static_cast<int>(2 * mate - 1);
  const bool bounded = lim.hard > 0 || nodelimit > 0 || depth > 0 || mate > 0;
  if (bad && !bounded && !infinite && !ponder) {
    // Only a bare go searches until stop; one that could not be read is kept short.
    say("info string error: no limit could be read: searching %lld ms",
        static_cast<long long>(FALLBACKMS));
    const MoveTime t = fixedtime(FALLBACKMS);
    lim.hard = t.hard;
    lim.target = t.target;
  }

  // As the game loop prepares a computer move.
  player = compplayer = side;
  nodes = transhits = transadds = 0;
  if (gamestate <= 2) updatesquaretable();
  maxtime = DEFAULTMAXTIME;
  timeleft = 1;
  bestlength = 0;
  bestline.count = 0;
  inkept = 0;
  stoptest = stopnow;
  iterationhook = report;
  rootmovehook = rootmove;
  rootfilter = nallowed > 0 ? rootallowed : nullptr;
  matecache.valid = false;
  nlinecache = 0;
  // go mate: the probe looks for the mate first; only without one does the
  // search run, to the plies such a mate would take.
  const int matemoves = static_cast<int>(mate < MATEMAXMOVES ? mate : MATEMAXMOVES);
  const bool moved = (mate > 0 && gomate(matemoves)) || firstlevel(side);
  stoptest = nullptr;
  iterationhook = nullptr;
  rootmovehook = nullptr;
  rootfilter = nullptr;

  waitforstop();
  // What the search cost in the end, the iteration cut short included.
  uciprogress(lim.done, maxply - lim.rootply, readms() - lim.begun);
  if (moved) strengthpick(side, bmove);
  printbest(moved);
  return !lim.quit;
}
void uciid() {
  say("id name Quorlen Chess 2.6g");
  say("id author Ardwen");
  printoptions();
  say("uciok");
}

}  // namespace

bool ucicommand(const char* text) {
  // Unknown words before a command are passed over, as the protocol asks.
  const char* p = skipblanks(text);
  while (*p != '\0') {
    const char* args = nextword(p);
    if (isword(p, "uci")) {
      uciid();
    } else if (isword(p, "isready")) {
      say("readyok");
    } else if (isword(p, "setoption")) {
      setoption(args);
    } else if (isword(p, "debug") || isword(p, "register") || isword(p, "stop") ||
               isword(p, "ponderhit")) {
      // stop and ponderhit without a search have nothing to act on.
    } else if (isword(p, "ucinewgame")) {
      newgame();
    } else if (isword(p, "position")) {
      position(args);
    } else if (isword(p, "go")) {
      return go(args);
    } else if (isword(p, "quit")) {
      return false;
    } else {
      p = args;
      continue;
    }
    return true;
  }
  if (*skipblanks(text) != '\0') {
    char shown[256];
    printable(skipblanks(text), sizeof shown, shown, sizeof shown);
    say("info string unknown command: %s", shown);
  }
  return true;
}

void ucisetup() {
  disppv = 0;
  do_resign = 0;
  end_game = 0;
  maxtime = DEFAULTMAXTIME;
  side = player;
  std::strcpy(base, board.h.ply == 0 ? "startpos" : "");
  baseply = 0;
  played = 0;
  flaglist[board.h.ply] = board.h;
}

[[noreturn]] void uciloop() {
  // What the console reader left in the buffer is the GUI's next lines.
  wholelines = true;
  inkept = 0;
  ucisetup();
  uciid();
  for (;;) {
    if (takeline(0, line)) {
      if (!ucicommand(line)) std::exit(0);
    } else if (inended) {
      std::exit(0);
    } else {
      fillinput(true);
    }
  }
}
