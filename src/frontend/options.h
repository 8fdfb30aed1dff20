// The option table both protocols read and set.
#pragma once

inline constexpr int OPTCHECK = 0, OPTSPIN = 1, OPTBUTTON = 2, OPTSTRING = 3, OPTCOMBO = 4;
// How xboard mode offers a row: as an option of its own (a string as a file
// to choose with XBFILE), through the memory or the cores command, or not at
// all (the protocol has its own command).
inline constexpr int XBOPTION = 0, XBMEMORY = 1, XBCORES = 2, XBNONE = 3, XBFILE = 4;
struct Option {
  const char* name;        // as the uci reply lists it; setoption ignores case
  int type;                // OPTCHECK, OPTSPIN, OPTBUTTON, OPTSTRING or OPTCOMBO
  int defaultvalue;        // check: 0 or 1
  int min, max;            // spin
  int* value;              // where the value lives; nullptr for a button and a string
  void (*onchange)(int);   // after a value was set (a button: pressed); may be nullptr
  char* text;              // a string's value, OPTIONTEXT bytes; its default is empty
  int xboardrole = XBOPTION;
  const char* const* choices = nullptr;  // a combo's values, the value their index; nullptr ends them
};
inline constexpr int OPTIONTEXT = 1024;
extern int moveoverhead;     // Move Overhead: ms lost in transit, taken off the clock
extern int rootlines;       // MultiPV: root moves whose scores are kept exact, 1 to MAXROOTLINES
extern int uciponder;      // Ponder: the GUI may send go ponder
extern int ucianalyse;     // UCI_AnalyseMode: accepted, changes nothing
// Search: 1 for Full (the full-strength search), 0 for Classic (the
// documented one). Requests carry it; the console and xboard mode start with
// Classic, the UCI mode with Full unless the command line chose.
extern int searchfull;
// --search full|classic; false for another word.
bool choosesearch(const char* word);
// The UCI mode's default, unless the command line chose.
void ucisearchdefault();

// The Hash option from either protocol (xboard's memory): the table of mb MiB,
// brought into the option's range; false, the table unchanged, when the
// memory cannot be had.
bool sethash(int mb);

// The option lines of the uci reply.
void printoptions();
// setoption's arguments: name N [value V].
void setoption(const char* args);

// xboard mode: a feature option="..." line for each row it offers.
void featureoptions();
// xboard's option command, its arguments NAME=VALUE (a button: NAME), set
// with the checks of setoption; its messages are comment lines.
void xboardoption(const char* args);
// xboard's memory and cores commands: the row of the role set to the number.
void xboardrow(int role, const char* number);
