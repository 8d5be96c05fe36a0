#pragma once
// A deliberately plain evaluation of a position by a network, straight from
// the board: no accumulator records, no vector code, no shared helpers with
// the engine's kernels. Tests compare the engine against it.

#include <cstdint>

#include "eval/nnue/network.h"

namespace Brantoxel::Testing {

// [perspective][dimension]
void referenceAccumulator(const Position& pos, const Eval::NNUE::InputTransform& transform,
                          int16_t out[2][256]);

// The output layer's sum before the final division, from given accumulator
// values with the side to move's half first.
int32_t referenceOutput(const int16_t values[2][256], Color us, const Eval::NNUE::LayerStack& layers);

int referenceEvaluate(const Position& pos, const Eval::NNUE::Network& net);

} // namespace Brantoxel::Testing
