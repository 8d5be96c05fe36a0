#pragma once
// The trained network's float form and how it maps onto the engine's
// integers.
//
// The float model has the engine's exact layout (HalfKP 41024 -> 256 x2 ->
// 32 -> 32 -> 1) with every activation clipped to 0..1, where 1.0 stands for
// the engine's byte ceiling of 127. With that unit:
//   feature transform  int16 = round(127 * w)        (accumulator bytes are 0..127)
//   hidden weights     int8  = round(64 * w)         (the layers shift sums right by 6)
//   hidden biases      int32 = round(127 * 64 * b)
//   output             the engine's network score = 127 * 64 / 16 * y = 508 * y
// so the float output y times OutputUnits is the engine's evaluateNetwork in
// Value units, before the evaluation entry rescales it by material.
//
// Besides the 41024 real features the transform has 641 factor rows, one per
// (piece, square) offset inside a king block: every active feature also adds
// the factor row of its offset. Factors learn what a piece on a square is
// worth whatever the king does, from every position, and the exporter folds
// them into all 64 king blocks.

#include "eval/nnue/features.h"
#include "eval/nnue/layers.h"

namespace Brantoxel::Train {

constexpr int HalfDims = Eval::NNUE::HalfDims;               // 256
constexpr int TransformedDims = Eval::NNUE::TransformedDims; // 512
constexpr int HiddenDims = Eval::NNUE::HiddenDims;           // 32
constexpr int FeatureCount = Eval::NNUE::FeatureCount;       // 41024
constexpr int FactorCount = Eval::NNUE::KingBlockSize;       // 641
constexpr int MaxActiveFeatures = Eval::NNUE::MaxActiveFeatures;

constexpr float ActivationUnits = 127;  // the engine's clipped byte for 1.0
constexpr float WeightUnits = 1 << Eval::NNUE::ActivationShift;
constexpr float OutputUnits = ActivationUnits * WeightUnits / Eval::NNUE::OutputDivisor;

// What the integers can hold, in float units. Hidden weights are int8. The
// transform rows are int16 but their sum must not wrap in the accumulator:
// with factor and real row each within 4 (so one folded row within 8, 1016
// as int16) and the bias within 16, thirty features stay below 32767.
constexpr float HiddenWeightMin = -128 / WeightUnits;
constexpr float HiddenWeightMax = 127 / WeightUnits;
constexpr float TransformWeightLimit = 4;
constexpr float TransformBiasLimit = 16;

} // namespace Brantoxel::Train
