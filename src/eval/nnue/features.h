#pragma once
// HalfKP(Friend) feature numbering.
//
// A feature is one non-king piece on one square, seen from one perspective
// and indexed by that perspective's own king square; the enemy king never
// enters. For black the board is rotated by 180 degrees (square XOR 63), so
// both perspectives share one weight table. Each own-king square owns a block
// of 641 features: offset 0 is unused, then 64 squares for each of own pawn,
// enemy pawn, own knight, ... enemy queen.
//
// A FeatureIndexList holds at most 30 indices: a refresh lists every non-king
// piece (at most 30), and the accumulator's walk-back budget keeps the lists
// of an incremental update within the same bound.

#include <cassert>
#include <cstdint>

#include "core/types.h"
#include "position/position.h"

namespace Brantoxel::Eval::NNUE {

constexpr int KingBlockSize = 641;
constexpr int FeatureCount = 64 * KingBlockSize;  // 41024
constexpr int MaxActiveFeatures = 30;

// [perspective][piece code]
constexpr int PieceOffset[ColorCount][PieceCount] = {
    {0, 1, 129, 257, 385, 513, 0, 0, 0, 65, 193, 321, 449, 577, 0, 0},
    {0, 65, 193, 321, 449, 577, 0, 0, 0, 1, 129, 257, 385, 513, 0, 0}};

constexpr Square orient(Color perspective, Square s) { return Square(perspective == White ? s : s ^ 63); }

// `orientedKing` is orient(perspective, that side's king square).
constexpr int featureIndex(Color perspective, Square orientedKing, Piece pc, Square s) {
    return orient(perspective, s) + PieceOffset[perspective][pc] + KingBlockSize * orientedKing;
}

struct FeatureIndexList {
    int count = 0;
    int32_t index[MaxActiveFeatures];

    void push(int feature) {
        assert(count < MaxActiveFeatures);
        index[count++] = feature;
    }
};

// Every non-king piece on the board, in increasing square order.
void appendActiveFeatures(const Position& pos, Color perspective, FeatureIndexList& active);

// The features a move's piece changes removed and added, kings left out.
void appendChangedFeatures(const PieceChangeList& changes, Color perspective, Square orientedKing,
                           FeatureIndexList& removed, FeatureIndexList& added);

} // namespace Brantoxel::Eval::NNUE
