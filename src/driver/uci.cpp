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
    say("info string error: unexpected text in position: %s", p);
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
        say("info string error: bad FEN (%s): %s", why, fen);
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
    if (board.h.ply >= MAXGAMEPLY) {
      say("info string error: the game is too long for more moves: %s", word);
      return;
    }
    if (!legalword(word, m)) {
      char shown[32];
      copyword(rest, shown, sizeof shown);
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
  bool unlimited;         // nothing but stop ends it
  int rootply;
  std::int64_t lastreport;  // clock at the end of the previous complete iteration
  std::int64_t lastspan;    // length of the iteration before it
};
Limits lim;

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
  // Nothing more can come: a search that only stop would end ends now.
  if (inended && (lim.unlimited || lim.infinite || lim.pondering)) lim.stop = true;
}

bool stopnow() {
  pollinput(false);
  if (lim.stop) return true;
  if (lim.pondering) return false;
  if (lim.hard > 0 && readms() - lim.start >= lim.hard) return true;
  return lim.nodes > 0 && nodes >= lim.nodes;
}

// A mate score's text, from the probe (below).
void matetext(int score, char* out, std::size_t size);

// Score as UCI shows it: centipawns of a pawn of 100, or mate in moves. The
// scores carry no distance: the mate probe gives it, and the line to show.
void scoretext(int score, [[maybe_unused]] int length, char* out, std::size_t size) {
  if (score >= 9999 || score <= -9999) {
    matetext(score, out, size);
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
// while the score's side stays the same.
struct MateCache {
  bool valid;
  int sign;        // the search's score: 1 mating, -1 mated
  Move first;      // first move of the search's line, from -1 for none
  int moves;       // the probe's answer: N, -N, or 0 for none
  bool exact;
  PvLine line;
};
MateCache matecache;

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
void matetext(int score, char* out, std::size_t size) {
  const int sign = score > 0 ? 1 : -1;
  Move first = emptymove;
  if (bestlength > 0 && legalprefix(bestline, bestlength) > 0) first = bestline.moves[bestlength];
  // An exact distance belongs to the position, whatever the line; a bound
  // may improve with the search's new first move tried first.
  const bool samefirst = matecache.first.from == first.from && matecache.first.to == first.to &&
                         matecache.first.special == first.special;
  if (!matecache.valid || matecache.sign != sign || (!matecache.exact && !samefirst)) {
    matecache.valid = true;
    matecache.sign = sign;
    matecache.first = first;
    matecache.moves = matedistance(side, MATEMAXMOVES, matebudget(), matecache.line,
                                   matecache.exact, sign, first.from >= 0 ? &first : nullptr,
                                   nallowed > 0 ? rootallowed : nullptr);
  }
  const int moves = matecache.moves;
  if (moves != 0 && (matecache.exact || (moves > 0) == (sign > 0))) {
    std::snprintf(out, size, "mate %d", moves);
    if (matecache.line.count > 0 &&
        legalprefix(matecache.line, matecache.line.count) == matecache.line.count) {
      bestline = matecache.line;
      bestlength = matecache.line.count;
    }
    return;
  }
  std::snprintf(out, size, "cp %d", score * 100 / 125);
}

bool report(const IterationReport& r) {
  const std::int64_t now = readms();
  if (r.searched > 0 && r.length > 0) {
    bestline.count = r.line->count;
    for (int i = 1; i <= r.length && i < PVSLOTS; ++i) bestline.moves[i] = r.line->moves[i];
    bestlength = r.length < PVSLOTS ? r.length : PVSLOTS - 1;
  }
  if (!r.complete) return false;

  const std::int64_t ms = now - lim.begun;
  const std::int64_t nps = ms > 0 ? nodes * 1000 / ms : nodes * 1000;
  char score[32];
  scoretext(r.score, r.length, score, sizeof score);
  // The line as far as it is legal: a table move in it might not be.
  const int n = legalprefix(bestline, bestlength);
  char pv[PVSLOTS * 6 + 8] = "";
  std::size_t at = 0;
  for (int i = bestlength; i > bestlength - n; --i) {
    char text[6];
    movetext(bestline.moves[i], text);
    at += static_cast<std::size_t>(std::snprintf(pv + at, sizeof pv - at, " %s", text));
  }
  say("info depth %d seldepth %d score %s nodes %lld nps %lld time %lld%s%s", r.depth,
      maxply - lim.rootply, score, static_cast<long long>(nodes), static_cast<long long>(nps),
      static_cast<long long>(ms), n > 0 ? " pv" : "", pv);

  // Whether to start another iteration.
  const std::int64_t span = now - lim.lastreport;
  const std::int64_t before = lim.lastspan;
  lim.lastreport = now;
  lim.lastspan = span;
  if (lim.stop) return false;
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

// Time for one move from the clock, in milliseconds, with T the time left, i
// the increment and n the moves to the next time control (30 when not given):
//   reserve = min(T / 4, 50 + T / 100)   kept back for the GUI and the pipes
//   usable  = T - reserve
//   target  = min(usable, usable / n + 3 i / 4)
//   hard    = min(usable, 4 target, max(target, usable / 4))
// The search stops inside the tree at the hard limit and starts no iteration
// that is not expected to end by 2 target (see report).
void clocklimits(std::int64_t t, std::int64_t inc, int movestogo) {
  if (t < 0) t = 0;
  if (inc < 0) inc = 0;
  const std::int64_t n = movestogo > 0 ? movestogo : 30;
  std::int64_t reserve = 50 + t / 100;
  if (reserve > t / 4) reserve = t / 4;
  const std::int64_t usable = t - reserve;
  std::int64_t target = usable / n + inc * 3 / 4;
  if (target > usable) target = usable;
  std::int64_t hard = target > usable / 4 ? target : usable / 4;
  if (hard > 4 * target) hard = 4 * target;
  if (hard > usable) hard = usable;
  lim.clock = true;
  lim.target = target > 1 ? target : 1;
  lim.hard = hard > 1 ? hard : 1;
}

// Reads the number after a go keyword; false (and a message) without one.
bool gonumber(const char*& p, const char* key, std::int64_t& value) {
  const char* q = nextword(p);
  int v = 0;
  const char* r = q;
  if (!scanint(r, v) || (*r != '\0' && *r != ' ' && *r != '\t')) {
    say("info string error: go %s needs a number", key);
    p = q;
    return false;
  }
  value = v;
  p = nextword(q);
  return true;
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

// Runs one search for the side to move; true unless quit came in the meantime.
bool go(const char* p) {
  std::int64_t wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = 0, movetime = 0,
               depth = 0, nodelimit = 0, mate = 0;
  bool infinite = false, ponder = false;
  nallowed = 0;
  while (*p != '\0') {
    if (isword(p, "wtime")) gonumber(p, "wtime", wtime);
    else if (isword(p, "btime")) gonumber(p, "btime", btime);
    else if (isword(p, "winc")) gonumber(p, "winc", winc);
    else if (isword(p, "binc")) gonumber(p, "binc", binc);
    else if (isword(p, "movestogo")) gonumber(p, "movestogo", movestogo);
    else if (isword(p, "movetime")) gonumber(p, "movetime", movetime);
    else if (isword(p, "depth")) gonumber(p, "depth", depth);
    else if (isword(p, "nodes")) gonumber(p, "nodes", nodelimit);
    else if (isword(p, "mate")) gonumber(p, "mate", mate);
    else if (isword(p, "infinite")) { infinite = true; p = nextword(p); }
    else if (isword(p, "ponder")) { ponder = true; p = nextword(p); }
    else if (isword(p, "searchmoves")) {
      p = nextword(p);
      char word[8];
      Move m;
      while (*p != '\0') {
        copyword(p, word, sizeof word);
        if (!legalword(word, m)) break;
        if (nallowed < MAXMOVES) allowed[nallowed++] = m;
        p = nextword(p);
      }
    } else {
      char word[32];
      copyword(p, word, sizeof word);
      say("info string error: unknown go parameter: %s", word);
      p = nextword(p);
    }
  }

  lim = Limits{};
  lim.begun = lim.start = lim.lastreport = readms();
  lim.rootply = board.h.ply;
  lim.infinite = infinite;
  lim.pondering = ponder;
  const std::int64_t mytime = side == WHITE ? wtime : btime;
  const std::int64_t myinc = side == WHITE ? winc : binc;
  if (mytime >= 0) clocklimits(mytime, myinc, static_cast<int>(movestogo > 0 && movestogo < 1000 ? movestogo : 0));
  if (movetime > 0) {
    // Exactly this long, less a little for the answer to travel.
    std::int64_t margin = movetime / 20;
    if (margin > 25) margin = 25;
    const std::int64_t t = movetime - margin > 1 ? movetime - margin : 1;
    if (lim.hard == 0 || t < lim.hard) lim.hard = t;
    if (lim.target == 0 || t < lim.target) lim.target = t;
  }
  if (nodelimit > 0) lim.nodes = nodelimit;
  maxdepth = 31;
  if (depth > 0) maxdepth = static_cast<int>(depth < 31 ? depth : 31);
  // A mate in n moves lies within 2n - 1 plies.
  if (mate > 0 && 2 * mate - 1 < maxdepth) maxdepth = static_cast<int>(2 * mate - 1);
  lim.unlimited = !infinite && !ponder && mytime < 0 && movetime <= 0 && nodelimit <= 0 &&
                  depth <= 0 && mate <= 0;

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
  rootfilter = nallowed > 0 ? rootallowed : nullptr;
  matecache.valid = false;
  // go mate: the probe looks for the mate first; only without one does the
  // search run, to the plies such a mate would take.
  const int matemoves = static_cast<int>(mate < MATEMAXMOVES ? mate : MATEMAXMOVES);
  const bool moved = (mate > 0 && gomate(matemoves)) || firstlevel(side);
  stoptest = nullptr;
  iterationhook = nullptr;
  rootfilter = nullptr;

  if (!moved)
    say(incheck(side, piecetable[side][0]) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
  // Under infinite and ponder the answer waits for stop (or ponderhit).
  while ((lim.infinite || lim.pondering) && !lim.stop && !inended) pollinput(true);
  inkept = 0;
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
  if (*skipblanks(text) != '\0') say("info string unknown command: %s", skipblanks(text));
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
