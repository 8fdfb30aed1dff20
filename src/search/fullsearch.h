// The full-strength search: a principal-variation search beside the
// documented one, on the same board, move generation and make/unmake, with a
// table of its own. think() runs it when the request asks for it.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/search.h"

// The root search of running (iterative deepening, aspiration windows,
// MultiPV, the hooks of the request); true when bmove was set.
bool fullrootsearch(int side);
// The table's memory, taken when the full search is chosen (never inside a
// search); false when it cannot be had.
bool fullready();
// Per mille of the table written by the last search, from its first 1000 entries.
int fullfull();
// Clears the table, the history and the killers (a new game, Clear Hash).
void fullclear();
// Whether m, searched alone to depth (at most 10) on a node share, scores at
// least threshold for side (in the documented search's points, a pawn 125);
// false also when the share ran out. For the strength limit.
bool fullscoresatleast(int side, const Move& m, int depth, int threshold, std::int64_t share);

// Scores inside the full search are centipawns; a mate is FULLMATE less the
// plies to it. What it reports is in the documented search's points.
inline constexpr int FULLINF = 32000;
inline constexpr int FULLMATE = 31000;
inline constexpr int FULLMATED = FULLMATE - 1000;  // below this, no mate
constexpr int reportedscore(int v) noexcept {
  if (v >= FULLMATED) return MATESCORE;
  if (v <= -FULLMATED) return -MATESCORE;
  const int s = v * 125 / 100;
  return s >= MATESCORE - 2 ? MATESCORE - 2 : s <= -(MATESCORE - 2) ? -(MATESCORE - 2) : s;
}
