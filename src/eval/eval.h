// Evaluation: piece values and square tables, their update before every
// computer move, the history table, and the static evaluation.
#pragma once

#include <array>

// ---- constant tables -----------------------------------------------------------

inline constexpr std::array<int, 7> openingvalue{0, 125, 340, 340, 500, 900, 10000};
inline constexpr std::array<int, 7> endgamevalue{0, 130, 350, 370, 530, 1200, 1000};

// Square value by rank counted from the piece's own back rank, rows PAWN..KING.
inline constexpr int rankvalue[6][8] = {
    {0, 0, 1, 2, 4, 6, 10, 20}, {0, 1, 3, 3, 5, 7, 5, 2}, {0, 1, 1, 3, 4, 4, 3, 1},
    {1, 1, 2, 3, 4, 5, 6, 7},   {0, 0, 1, 1, 2, 2, 3, 4}, {3, 2, 1, 1, 1, 1, 2, 3},
};
inline constexpr std::array<int, 8> filefactor{1, 2, 3, 5, 5, 3, 2, 1};
inline constexpr std::array<int, 8> kingfilefactor{4, 3, 2, 0, 0, 2, 3, 4};
inline constexpr std::array<int, 8> endkingrank{1, 2, 3, 4, 4, 3, 2, 1};
// What a square loses per enemy move reaching it, by the enemy piece's type.
inline constexpr std::array<int, 7> mineweight{0, 0, 5, 5, 2, 1, 0};

// ---- mutable tables ------------------------------------------------------------

extern int piecevalue[7];            // values in force by type (opening or end-game set)
extern int oldsv[3][8][128];         // base square values [colour][type][0x88 square]
extern int sv[3][8][128];            // square values in force, read by playmove
extern unsigned movehist[64 * 64];   // history counts [destination * 64 + origin], 0..63 squares
extern int minefield[3][128];        // per-colour bonus near the enemy king, 0x88 squares
extern int gamestate;                // 0 opening, 1 middle game, 2 end game, 3 mating phase

// ---- functions -----------------------------------------------------------------

void initsquaretable();
void updatesquaretable();
int evalposition(int side);

// ---- the full-strength evaluation ----------------------------------------------

// Its weights, in pairs (middle game, end game) of centipawns: pair k is
// fullweights[2k] and fullweights[2k + 1]. The program starts with the tuned
// defaults; the tuner overwrites them at run time.
inline constexpr int FW_MATERIAL = 0;              // pairs by type PAWN..QUEEN, at FW_MATERIAL + type - 1
inline constexpr int FW_PST = FW_MATERIAL + 5;     // pairs by [type - 1][rank from own side * 4 + file folded to a..d]
inline constexpr int FULLPAIRS = FW_PST + 6 * 32;
inline constexpr int FULLWEIGHTS = 2 * FULLPAIRS;
extern std::array<int, FULLWEIGHTS> fullweights;  // weights in force, the defaults of eval/fullweights.h at start

// Static score of the position on the board from side's view, in
// centipawns: deterministic, no history, no random term; 0 for a position
// neither side can win by force of material.
int fulleval(int side);
