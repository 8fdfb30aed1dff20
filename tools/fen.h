// Developer tools' position loader: a FEN string onto the one board.
#pragma once

#include <cstdint>

#include "board/board.h"

// Sets up the position as initboard would have built it: keys from scratch,
// material at 100/300/300/500/900, kings at index 0, pieces on the indices of
// their starting squares where free. Side to move goes to *side. Returns false
// (and leaves the board unspecified) for a string it cannot read.
bool loadfen(const char* fen, int* side);

// Plays coordinate moves (e2e4 e7e5 ...; a fifth letter picks a promotion)
// as the game loop does, recording the history. False at the first move that
// is not legal.
bool playline(const char* moves, int* side);

// Leaf count of legal moves to depth.
std::uint64_t perft(int side, int depth);
