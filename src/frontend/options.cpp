// The UCI options as data: one row an option. The uci reply lists the rows,
// setoption finds a row by its name, without regard to case, and sets it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "frontend/book.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "frontend/strength.h"
#include "frontend/timeman.h"
#include "search/fullsearch.h"
#include "search/search.h"

int moveoverhead = 30;
int rootlines = 1;
int uciponder = 0;
int ucianalyse = 0;
int searchfull = 0;

namespace {

int threads = 1;
int hashsize = DEFAULTHASHMB;
int ucichess960 = 0;

void chess960changed(int on) { setchess960(on != 0); }
// How the protocol whose command set the row begins a message: what a row's
// change has to say it says so.
const char* notenow = "info string";
static_assert(BOOKPATH == OPTIONTEXT);  // the Book File row's text is the book's path

// As a new game clears them; the keys and the seed stay, since the position
// on the board and the game's history are keyed with them.
void clearhash(int) {
  cleartrans();
  fullclear();
  std::memset(movehist, 0, sizeof movehist);
}

// The one place the table changes size: the default size is the documented
// table, any other has as many entries as the megabytes hold.
void resizehash(int mb) {
  if (!sethash(mb)) say("%s error: no room for a table of %d MB: it stays %d MB", notenow, mb, transmb());
}

void setbook(int) {
  openbook(bookfile);
  if (const char* news = booknews()) say("%s %s", notenow, news);
}

bool searchchosen = false;
constexpr const char* searchnames[] = {"Classic", "Full", nullptr};
// The full search's table is taken when it is chosen, never inside a search.
void searchchanged(int full) {
  if (full != 0 && !fullready()) {
    say("%s error: no room for the full search's table: Search stays Classic", notenow);
    searchfull = 0;
  }
}

const Option optiontable[] = {
    {"Hash", OPTSPIN, DEFAULTHASHMB, 1, MAXHASHMB, &hashsize, resizehash, nullptr, XBMEMORY},
    {"Clear Hash", OPTBUTTON, 0, 0, 0, nullptr, clearhash, nullptr},
    {"Threads", OPTSPIN, 1, 1, 1, &threads, nullptr, nullptr, XBCORES},
    // xboard ponders on hard and easy, analyses on analyze, plays Chess960
    // on variant, and its clock keeps no overhead.
    {"Ponder", OPTCHECK, 0, 0, 1, &uciponder, nullptr, nullptr, XBNONE},
    {"MultiPV", OPTSPIN, 1, 1, MAXROOTLINES, &rootlines, nullptr, nullptr},
    {"Move Overhead", OPTSPIN, 30, 0, 5000, &moveoverhead, nullptr, nullptr, XBNONE},
    {"UCI_AnalyseMode", OPTCHECK, 0, 0, 1, &ucianalyse, nullptr, nullptr, XBNONE},
    {"UCI_LimitStrength", OPTCHECK, 0, 0, 1, &ucilimitstrength, nullptr, nullptr},
    {"UCI_Elo", OPTSPIN, ELOFULLMAX, ELOMIN, ELOFULLMAX, &ucielo, nullptr, nullptr},
    {"UCI_Chess960", OPTCHECK, 0, 0, 1, &ucichess960, chess960changed, nullptr, XBNONE},
    {"OwnBook", OPTCHECK, 0, 0, 1, &ownbook, nullptr, nullptr},
    {"Book File", OPTSTRING, 0, 0, 0, nullptr, setbook, bookfile, XBFILE},
    {"Search", OPTCOMBO, 1, 0, 1, &searchfull, searchchanged, nullptr, XBOPTION, searchnames},
};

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
    p = skipblanks(p);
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


// The words a protocol sets a check with, and how its messages begin.
struct Dialect {
  const char* note;
  const char* yes;
  const char* no;
};
constexpr Dialect uciwords{"info string", "true", "false"};
// xboard reads a line that begins with # as a comment: a message never
// opens a dialog (memory and cores come before every game).
constexpr Dialect xboardwords{"#", "1", "0"};

// Sets row o from the value text (to the end of the string; nullptr for none).
void setrow(const Option& o, const char* value, const Dialect& d) {
  int v = 0;
  if (o.type == OPTCHECK) {
    const char* ve = value != nullptr ? wordend(value) : nullptr;
    if (value != nullptr && sameword(value, ve, d.yes) && *skipblanks(ve) == '\0') {
      v = 1;
    } else if (value != nullptr && sameword(value, ve, d.no) && *skipblanks(ve) == '\0') {
      v = 0;
    } else {
      say("%s error: option %s takes %s or %s", d.note, o.name, d.yes, d.no);
      return;
    }
  } else if (o.type == OPTSPIN) {
    const char* q = value;
    if (q == nullptr || !scanint(q, v) || *skipblanks(q) != '\0') {
      say("%s error: option %s takes a number", d.note, o.name);
      return;
    }
    if (o.min == o.max && v != o.min) {
      say("%s option %s stays %d: fixed on this build", d.note, o.name, o.min);
      return;
    }
    if (v < o.min || v > o.max) {
      say("%s error: option %s takes a number from %d to %d", d.note, o.name, o.min, o.max);
      return;
    }
  } else if (o.type == OPTCOMBO) {
    const char* ve = value != nullptr ? value + std::strlen(value) : nullptr;
    while (ve != nullptr && ve > value && (ve[-1] == ' ' || ve[-1] == '\t')) --ve;
    v = -1;
    for (int i = 0; value != nullptr && o.choices[i] != nullptr; ++i)
      if (sameword(value, ve, o.choices[i])) v = i;
    if (v < 0) {
      char all[160] = "";
      for (int i = 0; o.choices[i] != nullptr; ++i) {
        std::strncat(all, i == 0 ? "" : o.choices[i + 1] == nullptr ? " or " : ", ", sizeof all - std::strlen(all) - 1);
        std::strncat(all, o.choices[i], sizeof all - std::strlen(all) - 1);
      }
      say("%s error: option %s takes %s", d.note, o.name, all);
      return;
    }
  } else if (o.type == OPTSTRING) {
    // The rest of the line is the value, blanks inside it included.
    const char* ve = value != nullptr ? value + std::strlen(value) : nullptr;
    while (ve != nullptr && ve > value && (ve[-1] == ' ' || ve[-1] == '\t')) --ve;
    const std::size_t n = ve != nullptr ? static_cast<std::size_t>(ve - value) : 0;
    if (n >= OPTIONTEXT) {
      say("%s error: option %s takes at most %d bytes", d.note, o.name, OPTIONTEXT - 1);
      return;
    }
    const bool empty = n == 0 || (n == 7 && std::strncmp(value, "<empty>", 7) == 0);
    if (!empty) std::memcpy(o.text, value, n);
    o.text[empty ? 0 : n] = '\0';
  }
  if (o.value != nullptr) *o.value = v;
  notenow = d.note;
  if (o.onchange != nullptr) o.onchange(v);
}

// The text without its trailing blanks: the interpreter's lines keep their
// newline.
void trimmed(const char* in, char* out, std::size_t size) {
  std::size_t n = std::strlen(in);
  if (n >= size) n = size - 1;
  while (n > 0 && std::isspace(static_cast<unsigned char>(in[n - 1]))) --n;
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// Sets the row named by the words from p to end, among those whose xboard
// role is not hidden.
void setnamed(const char* p, const char* end, const char* value, const Dialect& d, int hidden) {
  const Option* found = nullptr;
  for (const Option& o : optiontable)
    if (o.xboardrole != hidden && names(p, end, o.name)) found = &o;
  if (found == nullptr) {
    char shown[80];
    printable(p, static_cast<std::size_t>(end - p), shown, sizeof shown);
    say("%s unknown option %s", d.note, shown);
    return;
  }
  setrow(*found, value, d);
}


}  // namespace

bool sethash(int mb) {
  const bool done = resizetrans(mb < 1 ? 1 : mb > MAXHASHMB ? MAXHASHMB : mb);
  hashsize = transmb();
  return done;
}

[[gnu::noinline]] bool choosesearch(const char* word) {
  const char* end = word + std::strlen(word);
  int full;
  if (sameword(word, end, "full"))
    full = 1;
  else if (sameword(word, end, "classic"))
    full = 0;
  else
    return false;
  searchfull = full;
  searchchosen = true;
  notenow = "#";
  searchchanged(full);
  return true;
}

void ucisearchdefault() {
  if (searchchosen) return;
  searchfull = 1;
  notenow = "info string";
  searchchanged(1);
}

void printoptions() {
  for (const Option& o : optiontable) {
    switch (o.type) {
      case OPTCHECK:
        say("option name %s type check default %s", o.name, o.defaultvalue ? "true" : "false");
        break;
      case OPTSPIN:
        say("option name %s type spin default %d min %d max %d", o.name, o.defaultvalue, o.min,
            o.max);
        break;
      case OPTSTRING:
        say("option name %s type string default <empty>", o.name);
        break;
      case OPTCOMBO: {
        char vars[160] = "";
        for (int i = 0; o.choices[i] != nullptr; ++i) {
          std::strncat(vars, " var ", sizeof vars - std::strlen(vars) - 1);
          std::strncat(vars, o.choices[i], sizeof vars - std::strlen(vars) - 1);
        }
        say("option name %s type combo default %s%s", o.name, o.choices[o.defaultvalue], vars);
        break;
      }
      default:
        say("option name %s type button", o.name);
        break;
    }
  }
}

void setoption(const char* args) {
  const char* p = skipblanks(args);
  if (!sameword(p, wordend(p), "name")) {
    say("info string error: setoption needs a name");
    return;
  }
  p = skipblanks(wordend(p));
  // The name runs up to the word value, or to the end of the line.
  const char* end = p;
  const char* value = nullptr;
  while (*end != '\0') {
    const char* we = wordend(end);
    if (sameword(end, we, "value")) {
      value = skipblanks(we);
      break;
    }
    end = skipblanks(we);
  }
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  setnamed(p, end, value, uciwords, -1);
}

void featureoptions() {
  for (const Option& o : optiontable) {
    if (o.xboardrole != XBOPTION && o.xboardrole != XBFILE) continue;
    switch (o.type) {
      case OPTCHECK:
        say("feature option=\"%s -check %d\"", o.name, *o.value != 0 ? 1 : 0);
        break;
      case OPTSPIN:
        say("feature option=\"%s -spin %d %d %d\"", o.name, *o.value, o.min, o.max);
        break;
      case OPTSTRING:
        say("feature option=\"%s %s %s\"", o.name, o.xboardrole == XBFILE ? "-file" : "-string",
            o.text);
        break;
      case OPTCOMBO: {
        // The value in force is marked with a star.
        char vars[160] = "";
        for (int i = 0; o.choices[i] != nullptr; ++i) {
          std::strncat(vars, i == 0 ? " " : " /// ", sizeof vars - std::strlen(vars) - 1);
          if (i == *o.value) std::strncat(vars, "*", sizeof vars - std::strlen(vars) - 1);
          std::strncat(vars, o.choices[i], sizeof vars - std::strlen(vars) - 1);
        }
        say("feature option=\"%s -combo%s\"", o.name, vars);
        break;
      }
      default:
        say("feature option=\"%s -button\"", o.name);
        break;
    }
  }
}

void xboardoption(const char* args) {
  char text[PIECE];
  trimmed(args, text, sizeof text);
  const char* p = skipblanks(text);
  const char* end = std::strchr(p, '=');
  const char* value = end != nullptr ? end + 1 : nullptr;
  if (end == nullptr) end = p + std::strlen(p);
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  setnamed(p, end, value, xboardwords, XBNONE);
}

void xboardrow(int role, const char* number) {
  char text[PIECE];
  trimmed(number, text, sizeof text);
  for (const Option& o : optiontable)
    if (o.xboardrole == role) setrow(o, skipblanks(text), xboardwords);
}
