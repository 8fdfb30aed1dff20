// The opening book, a file of the common 16-byte-entry format, which both
// protocols play from.
#pragma once

#include <cstdint>

#include "board/board.h"

inline constexpr int BOOKPATH = 1024;
extern int ownbook;               // OwnBook: moves come from the book while it has them
extern char bookfile[BOOKPATH];   // Book File: the path of the book asked for, "" for none
// The position's key in the book format, with side to move.
std::uint64_t bookkey(int side);
// Opens the book at path, checking that it is whole and sorted ("" closes it);
// false when it cannot be used, with the reason left for booknews.
bool openbook(const char* path);
bool bookopen();
// With OwnBook on, a move for side chosen from the book's entries for the
// position by their weights, with drawrandom(); false when there is none
// (always in Chess960) or an
// entry's move is not legal here, which booknews tells once.
bool bookmove(int side, Move& m);
// A problem with the book not yet told, once; nullptr when there is none.
const char* booknews();
// A front end's book move for side: bookmove, with the problem not yet told
// said first after prefix, and the move's text (6 bytes).
bool bookanswer(int side, const char* prefix, Move& m, char* text);
