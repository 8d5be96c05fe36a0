#pragma once
// Keeping a ply's FeatureAccumulator up to date.
//
// Each PlyState carries 256 sums per perspective: the transform biases plus
// the weight rows of the perspective's active features. A ply made by a move
// starts NotComputed; the set-up ply starts RefreshRequired. On demand, one
// perspective is brought to Computed either by a refresh (biases plus every
// active row) or incrementally: walk back along `prior` to the nearest
// Computed ply and apply the rows of the features the moves in between
// removed and added. The walk gives up and refreshes when it meets a move of
// the perspective's own king (every feature depends on that square), the
// set-up ply, or when the rows it would touch (one extra per ply walked)
// exceed the rows of a refresh. An update writes the ply right after the
// computed one and the current ply, and leaves the plies between untouched.
//
// All sums wrap in 16 bits, so update and refresh agree bit for bit.

#include "eval/nnue/network.h"

namespace Brantoxel::Eval::NNUE {

// Makes the current ply Computed for one perspective using the given
// backend (the build's own in play; tests pass each backend in turn).
template <class Backend>
void updateAccumulator(const Position& pos, Color perspective, const InputTransform& transform);

// White perspective, then black, with the build's backend.
void updateAccumulators(const Position& pos, const InputTransform& transform);

// The refreshed sums of the board as it stands, written to `out` without
// touching any ply's state.
template <class Backend>
void computeFreshAccumulator(const Position& pos, Color perspective, const InputTransform& transform,
                             int16_t* out);

} // namespace Brantoxel::Eval::NNUE
