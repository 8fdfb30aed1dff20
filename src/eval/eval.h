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
// fullweights[2k] and fullweights[2k + 1]. Each term adds its pair times a
// count to its colour's sums. Ranks are counted from the colour's own side.
inline constexpr int FW_MATERIAL = 0;                  // by type PAWN..QUEEN at + type - 1
inline constexpr int FW_PST = FW_MATERIAL + 5;         // by type [type - 1][rank * 4 + file folded to a..d]
inline constexpr int FW_MOBILITY = FW_PST + 6 * 32;    // safe squares: knight 0..8, bishop 0..13, rook 0..14, queen 0..27
inline constexpr int FW_PASSED = FW_MOBILITY + 66;     // passed pawn by rank
inline constexpr int FW_PASSEDBLOCKED = FW_PASSED + 8; // the same with a piece in front of it
inline constexpr int FW_PASSEDOWNKING = FW_PASSEDBLOCKED + 8;     // per square own king to the stop square, times rank - 2
inline constexpr int FW_PASSEDENEMYKING = FW_PASSEDOWNKING + 1;   // the same for the enemy king
inline constexpr int FW_UNSTOPPABLE = FW_PASSEDENEMYKING + 1;     // a pawn the lone enemy king cannot catch
inline constexpr int FW_ISOLATED = FW_UNSTOPPABLE + 1;
inline constexpr int FW_DOUBLED = FW_ISOLATED + 1;     // per pawn with an own pawn ahead on its file
inline constexpr int FW_BACKWARD = FW_DOUBLED + 1;
inline constexpr int FW_CONNECTED = FW_BACKWARD + 1;   // pawn beside or defended by an own pawn, by rank
inline constexpr int FW_BISHOPPAIR = FW_CONNECTED + 8;
inline constexpr int FW_ROOKOPEN = FW_BISHOPPAIR + 1;  // rook on a file without pawns
inline constexpr int FW_ROOKHALFOPEN = FW_ROOKOPEN + 1;  // without own pawns
inline constexpr int FW_ROOKSEVENTH = FW_ROOKHALFOPEN + 1;  // on the 7th with the enemy king or pawns on the 8th/7th
inline constexpr int FW_SHIELD = FW_ROOKSEVENTH + 1;   // per file at the king: own pawn one ahead, two ahead, none
inline constexpr int FW_KINGFILE = FW_SHIELD + 3;      // per file at the king without own pawns: half-open, open
inline constexpr int FW_KINGATTACK = FW_KINGFILE + 2;  // per attacked square near the enemy king by KNIGHT..QUEEN
inline constexpr int FW_PAWNTHREAT = FW_KINGATTACK + 4;  // enemy piece attacked by a pawn
inline constexpr int FW_TEMPO = FW_PAWNTHREAT + 1;     // side to move
inline constexpr int FULLPAIRS = FW_TEMPO + 1;
inline constexpr int FULLWEIGHTS = 2 * FULLPAIRS;
extern std::array<int, FULLWEIGHTS> fullweights;  // weights in force, the defaults of eval/fullweights.h at start

// The blocks of pairs by name, in order, for the tuner's output.
struct WeightBlock {
  const char* name;
  int first, count, row;  // first pair, pairs, pairs a row when written
};
inline constexpr std::array<WeightBlock, 27> weightblocks{{
    {"material PAWN..QUEEN", FW_MATERIAL, 5, 5},   {"square table: pawn", FW_PST, 32, 4},
    {"square table: knight", FW_PST + 32, 32, 4},  {"square table: bishop", FW_PST + 64, 32, 4},
    {"square table: rook", FW_PST + 96, 32, 4},    {"square table: queen", FW_PST + 128, 32, 4},
    {"square table: king", FW_PST + 160, 32, 4},   {"mobility: knight", FW_MOBILITY, 9, 9},
    {"mobility: bishop", FW_MOBILITY + 9, 14, 7},  {"mobility: rook", FW_MOBILITY + 23, 15, 8},
    {"mobility: queen", FW_MOBILITY + 38, 28, 7},  {"passed pawn", FW_PASSED, 8, 8},
    {"blocked passed pawn", FW_PASSEDBLOCKED, 8, 8}, {"passed pawn: king distances, unstoppable", FW_PASSEDOWNKING, 3, 3},
    {"isolated", FW_ISOLATED, 1, 1},               {"doubled", FW_DOUBLED, 1, 1},
    {"backward", FW_BACKWARD, 1, 1},               {"connected", FW_CONNECTED, 8, 8},
    {"bishop pair", FW_BISHOPPAIR, 1, 1},          {"rook on open file", FW_ROOKOPEN, 1, 1},
    {"rook on half-open file", FW_ROOKHALFOPEN, 1, 1}, {"rook on the seventh", FW_ROOKSEVENTH, 1, 1},
    {"pawn shield", FW_SHIELD, 3, 3},              {"open files at the king", FW_KINGFILE, 2, 2},
    {"king attack", FW_KINGATTACK, 4, 4},          {"pawn threat", FW_PAWNTHREAT, 1, 1},
    {"tempo", FW_TEMPO, 1, 1},
}};

// Static score of the position on the board from side's view (side to move),
// in centipawns: deterministic, no history, no random term; 0 for a position
// neither side can win by force of material, scaled toward 0 for endings
// known to be drawish.
int fulleval(int side);

// What the tuner needs: the same score as a linear function of the weights.
// White's view = (sum coef[k] * mg[k] * phase + sum coef[k] * eg[k] *
// (24 - phase)) / 24 * scale / 64, up to rounding.
struct FullTrace {
  double coef[FULLPAIRS];  // white's count minus black's for each pair
  int phase;               // 0 (bare kings and pawns) .. 24 (all pieces)
  int scale;               // 64 in general, less for drawish endings, 0 for a dead draw
};
extern FullTrace fulltrace;
// fulleval(side) that also fills fulltrace.
int fullevaltrace(int side);
