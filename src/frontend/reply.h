// The words of a command line in, single-write replies out: what every front
// end reads and writes its lines with.
#pragma once

#include <cstddef>

#include "board/board.h"

// The engine as every front end introduces it: "Quorlen Chess 2.6g by Ardwen".
inline constexpr char ENGINENAME[] = "Quorlen Chess";
inline constexpr char ENGINEVERSION[] = "2.6g";
inline constexpr char ENGINEAUTHOR[] = "Ardwen";

// Reads a decimal number the way sscanf's %d does, clamped to the int range.
// Advances p past what was read; false when no digits were found.
bool scanint(const char*& p, int& value);

// Words of a line: blanks and tabs separate them.
const char* skipblanks(const char* p);
// The end of the word at p: its first blank, tab or terminator.
const char* wordend(const char* p);
bool isword(const char* p, const char* w);
const char* nextword(const char* p);
// Copies one word into out (at most size - 1 bytes; longer words are cut).
void copyword(const char* p, char* out, std::size_t size);


// One line, written in a single write with its newline.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
// The move in coordinates, e7e8q for a promotion; 6 bytes with the terminator.
void movetext(const Move& m, char* out);
// The answer to the line "ping N": "pong N", 0 for a missing number.
void pong(const char* line);
// Input to be echoed in a reply: at most n bytes of p (fewer at a terminator)
// into out, every control byte written as \xHH, cut to fit size.
void printable(const char* p, std::size_t n, char* out, std::size_t size);
