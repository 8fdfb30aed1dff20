// The UCI options as data: one row an option. The uci reply lists the rows,
// setoption finds a row by its name, without regard to case, and sets it.
#include <cctype>
#include <cstring>

#include "frontend/frontend.h"
#include "eval/eval.h"
#include "search/search.h"

int uciponder = 0;
int ucianalyse = 0;
const int hashmb = static_cast<int>(
    (static_cast<long long>(TRANSSIZE) * static_cast<long long>(sizeof(TransEntry)) + (1 << 19)) >>
    20);

namespace {

int threads = 1;
int hashsize = hashmb;
int ucichess960 = 0;

void chess960changed(int on) { setchess960(on != 0); }

// As a new game clears them; the keys and the seed stay, since the position
// on the board and the game's history are keyed with them.
void clearhash(int) {
  cleartrans();
  std::memset(movehist, 0, sizeof movehist);
}

// The table's size is fixed (its key is reduced to its number of entries).
const UciOption optiontable[] = {
    {"Hash", OPTSPIN, hashmb, hashmb, hashmb, &hashsize, nullptr},
    {"Clear Hash", OPTBUTTON, 0, 0, 0, nullptr, clearhash},
    {"Threads", OPTSPIN, 1, 1, 1, &threads, nullptr},
    {"Ponder", OPTCHECK, 0, 0, 1, &uciponder, nullptr},
    {"MultiPV", OPTSPIN, 1, 1, MAXROOTLINES, &rootlines, nullptr},
    {"Move Overhead", OPTSPIN, 30, 0, 5000, &moveoverhead, nullptr},
    {"UCI_AnalyseMode", OPTCHECK, 0, 0, 1, &ucianalyse, nullptr},
    {"UCI_LimitStrength", OPTCHECK, 0, 0, 1, &ucilimitstrength, nullptr},
    {"UCI_Elo", OPTSPIN, ELOMAX, ELOMIN, ELOMAX, &ucielo, nullptr},
    {"UCI_Chess960", OPTCHECK, 0, 0, 1, &ucichess960, chess960changed},
};

const char* skip(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
const char* wordend(const char* p) {
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  return p;
}
bool sameword(const char* p, const char* end, const char* w) {
  const std::size_t n = static_cast<std::size_t>(end - p);
  if (std::strlen(w) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(p[i])) !=
        std::tolower(static_cast<unsigned char>(w[i])))
      return false;
  return true;
}

// The words from p to end name the option (blanks between words count as one).
bool names(const char* p, const char* end, const char* name) {
  const char* q = name;
  for (;;) {
    p = skip(p);
    while (*q == ' ') ++q;
    if (p >= end || *q == '\0') return p >= end && *q == '\0';
    const char* pe = wordend(p);
    if (pe > end) pe = end;
    const char* qe = q;
    while (*qe != '\0' && *qe != ' ') ++qe;
    const std::size_t n = static_cast<std::size_t>(qe - q);
    if (static_cast<std::size_t>(pe - p) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(p[i])) !=
          std::tolower(static_cast<unsigned char>(q[i])))
        return false;
    p = pe;
    q = qe;
  }
}


}  // namespace

void printoptions() {
  for (const UciOption& o : optiontable) {
    switch (o.type) {
      case OPTCHECK:
        say("option name %s type check default %s", o.name, o.defaultvalue ? "true" : "false");
        break;
      case OPTSPIN:
        say("option name %s type spin default %d min %d max %d", o.name, o.defaultvalue, o.min,
            o.max);
        break;
      default:
        say("option name %s type button", o.name);
        break;
    }
  }
}

void setoption(const char* args) {
  const char* p = skip(args);
  if (!sameword(p, wordend(p), "name")) {
    say("info string error: setoption needs a name");
    return;
  }
  p = skip(wordend(p));
  // The name runs up to the word value, or to the end of the line.
  const char* end = p;
  const char* value = nullptr;
  while (*end != '\0') {
    const char* we = wordend(end);
    if (sameword(end, we, "value")) {
      value = skip(we);
      break;
    }
    end = skip(we);
  }
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  const UciOption* found = nullptr;
  for (const UciOption& o : optiontable)
    if (names(p, end, o.name)) found = &o;
  if (found == nullptr) {
    char shown[80];
    printable(p, static_cast<std::size_t>(end - p), shown, sizeof shown);
    say("info string unknown option %s", shown);
    return;
  }
  const UciOption& o = *found;
  int v = 0;
  if (o.type == OPTCHECK) {
    const char* ve = value != nullptr ? wordend(value) : nullptr;
    if (value != nullptr && sameword(value, ve, "true") && *skip(ve) == '\0') {
      v = 1;
    } else if (value != nullptr && sameword(value, ve, "false") && *skip(ve) == '\0') {
      v = 0;
    } else {
      say("info string error: option %s takes true or false", o.name);
      return;
    }
  } else if (o.type == OPTSPIN) {
    const char* q = value;
    if (q == nullptr || !scanint(q, v) || *skip(q) != '\0') {
      say("info string error: option %s takes a number", o.name);
      return;
    }
    if (o.min == o.max && v != o.min) {
      say("info string option %s stays %d: fixed on this build", o.name, o.min);
      return;
    }
    if (v < o.min || v > o.max) {
      say("info string error: option %s takes a number from %d to %d", o.name, o.min, o.max);
      return;
    }
  }
  if (o.value != nullptr) *o.value = v;
  if (o.onchange != nullptr) o.onchange(v);
}
