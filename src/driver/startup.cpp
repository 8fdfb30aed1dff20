// Start-up: the interrupt handler, the options of the command line, and the
// tables a fresh game starts from.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "frontend/book.h"
#include "frontend/options.h"
#include "frontend/reply.h"
#include "search/fullsearch.h"
#include "search/search.h"

void catch_sigint(int sig) { std::signal(sig, catch_sigint); }

void inithash() {
  seedrandom(static_cast<unsigned>(readclock()));
  cleartrans();
  fullclear();
  drawkeys();
}

void startgame() {
  inithash();
  initboard();
  initsquaretable();
  initattacktab();
  playing = 1;
  player = WHITE;
  xboardclock.startply = board.h.ply;
}

void resetgame() {
  compplayer = BLACK;
  selfplay = 0;
  nocomp = 0;
  end_game = 0;
  enginescored = false;
  startgame();
}

namespace {

// How an option takes its value: not at all (a letter alone; what follows it
// in the argument is passed over), in the same argument straight after its
// name (-t10), or as the next argument or after '=' (--book FILE, --book=FILE).
constexpr int NOVALUE = 0, ATTACHED = 1, SEPARATE = 2;

struct OptionRow {
  const char* name;                     // as typed, dashes included
  int value;                            // NOVALUE, ATTACHED or SEPARATE
  bool (*readable)(const char* value);  // whether the value can be taken; nullptr: any
  void (*apply)(const char* value);     // what it does; nullptr for --help and --version
  const char* wants;                    // what its value should be, for the error line
};

bool wholeseconds(const char* v) {
  if (*v == '\0') return false;
  for (; *v != '\0'; ++v)
    if (*v < '0' || *v > '9') return false;
  return true;
}

void showall(const char*) { disppv = dispboard = 1; }
void noclaims(const char*) {
  draw_claim = 0;
  std::puts("QRM draw claim de-activated");
}
void playwhite(const char*) { compplayer = WHITE; }
void playboth(const char*) { selfplay = 1; }
void startforced(const char*) { nocomp = 1; }
void noresign(const char*) {
  do_resign = 0;
  std::puts("QRM resign de-activated");
}
void showboard(const char*) { dispboard = 1; }
void seconds(const char* v) {
  const long n = std::strtol(v, nullptr, 10);  // past INT_MAX it only clamps
  setmovelimit(n > INT_MAX ? INT_MAX : static_cast<int>(n));
}
void nointerrupt(const char*) { std::signal(SIGINT, SIG_IGN); }
bool searchname(const char* v) { return std::strcmp(v, "full") == 0 || std::strcmp(v, "classic") == 0; }
void search(const char* v) { choosesearch(v); }
void book(const char* path) {
  // Book File shows the path, so xboard, which sends the options back, keeps it.
  ownbook = openbook(path) ? 1 : 0;
  if (const char* news = booknews()) std::puts(news);
}

// The options in the order they are looked for; one row an option.
constexpr OptionRow optionrows[] = {
    {"-S",        NOVALUE,  nullptr,      showall,     nullptr},
    {"-d",        NOVALUE,  nullptr,      noclaims,    nullptr},
    {"-pW",       NOVALUE,  nullptr,      playwhite,   nullptr},
    {"-pC",       NOVALUE,  nullptr,      playboth,    nullptr},
    {"-pS",       NOVALUE,  nullptr,      startforced, nullptr},
    {"-r",        NOVALUE,  nullptr,      noresign,    nullptr},
    {"-s",        NOVALUE,  nullptr,      showboard,   nullptr},
    {"-t",        ATTACHED, wholeseconds, seconds,     "whole seconds, as in -t10"},
    {"-x",        NOVALUE,  nullptr,      nointerrupt, nullptr},
    {"--book",    SEPARATE, nullptr,      book,        "a file"},
    {"--search",  SEPARATE, searchname,   search,      "full or classic"},
    {"--help",    NOVALUE,  nullptr,      nullptr,     nullptr},
    {"--version", NOVALUE,  nullptr,      nullptr,     nullptr},
};

// What an argument is, as the rows read it.
constexpr int TAKEN = 0;        // a row's, whole
constexpr int CUT = 1;          // a row's letter, with more after it that is passed over
constexpr int NOOPTION = 2;     // no dash: it and the arguments after it are passed over
constexpr int OTHERLETTER = 3;  // a letter no option has, passed over
constexpr int UNKNOWN = 4;      // no row reads it
constexpr int BADVALUE = 5;     // its row's value cannot be taken
constexpr int NOVALUEGIVEN = 6; // its row's value is missing

struct Reading {
  int kind;
  const OptionRow* row;
  const char* value;
  int used;  // arguments it takes, 1 or 2
};

Reading readargument(int i, int argc, char** argv) {
  const char* a = argv[i];
  if (a[0] != '-') return {NOOPTION, nullptr, nullptr, 1};
  const bool islong = a[1] == '-';
  bool letter = false;
  const OptionRow* best = nullptr;
  std::size_t bestlength = 0;
  for (const OptionRow& row : optionrows) {
    const std::size_t n = std::strlen(row.name);
    if ((row.name[1] == '-') != islong) continue;
    if (!islong && row.name[1] == a[1]) letter = true;
    if (std::strncmp(a, row.name, n) != 0) continue;
    const char next = a[n];
    if (islong && next != '\0' && !(row.value == SEPARATE && next == '=')) continue;
    if (n > bestlength) {
      best = &row;
      bestlength = n;
    }
  }
  if (best == nullptr) return {islong || letter ? UNKNOWN : OTHERLETTER, nullptr, nullptr, 1};
  const char* rest = a + bestlength;
  switch (best->value) {
    case ATTACHED:
      return {best->readable == nullptr || best->readable(rest) ? TAKEN : BADVALUE, best, rest, 1};
    case SEPARATE: {
      const bool attached = *rest == '=';
      if (!attached && i + 1 >= argc) return {NOVALUEGIVEN, best, nullptr, 1};
      const char* v = attached ? rest + 1 : argv[i + 1];
      const bool ok = best->readable == nullptr || best->readable(v);
      return {ok ? TAKEN : BADVALUE, best, v, attached ? 1 : 2};
    }
    default: return {*rest == '\0' ? TAKEN : CUT, best, nullptr, 1};
  }
}

// An argument as a message shows it: control bytes as \xHH, cut to a line.
const char* shown(const char* a) {
  static char text[256];
  printable(a, std::strlen(a), text, sizeof text);
  return text;
}

}  // namespace

int checkoptions(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    const Reading r = readargument(i, argc, argv);
    switch (r.kind) {
      case NOOPTION:
        std::fprintf(stderr, "qchess: warning: %s is no option: it and the arguments after it are ignored\n",
                     shown(argv[i]));
        return -1;
      case OTHERLETTER:
        std::fprintf(stderr, "qchess: warning: unknown option %s ignored\n", shown(argv[i]));
        break;
      case CUT:
        std::fprintf(stderr, "qchess: warning: %s", shown(argv[i]));
        std::fprintf(stderr, " read as %s, the rest ignored\n", r.row->name);
        break;
      case UNKNOWN:
        std::fprintf(stderr, "qchess: unknown option %s\n", shown(argv[i]));
        printusage(stderr, true);
        return 2;
      case BADVALUE:
        std::fprintf(stderr, "qchess: cannot read %s", shown(argv[i]));
        if (r.used == 2) std::fprintf(stderr, " %s", shown(argv[i + 1]));
        std::fprintf(stderr, ": %s takes %s\n", r.row->name, r.row->wants);
        printusage(stderr, true);
        return 2;
      case NOVALUEGIVEN:
        std::fprintf(stderr, "qchess: %s needs %s\n", r.row->name, r.row->wants);
        printusage(stderr, true);
        return 2;
      default:
        if (std::strcmp(r.row->name, "--help") == 0) {
          printusage(stdout, false);
          return 0;
        }
        if (std::strcmp(r.row->name, "--version") == 0) {
          std::printf("qchess (%s) %s\n", ENGINENAME, ENGINEVERSION);
          return 0;
        }
        break;
    }
    i += r.used;
  }
  return -1;
}

void readoptions(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    const Reading r = readargument(i, argc, argv);
    if (r.kind == NOOPTION) break;
    if ((r.kind == TAKEN || r.kind == CUT) && r.row->apply != nullptr) r.row->apply(r.value);
    i += r.used;
  }
}
