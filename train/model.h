#pragma once
// The float network and one sample's forward and backward pass.
//
// Parameters are a fixed list of tensors in the engine file's order
// (transform, then the three affine layers, weights row by row as
// [output][input]), plus the factor rows. The checkpoint stores them in this
// order and the exporter reads them in it.
//
// The transform is not evaluated from the real and factor rows directly:
// the trainer keeps `folded` rows (real row + its factor row, what the
// exporter will write) up to date after every step, so a forward pass reads
// one row per feature. Its gradient is left to the trainer too: the backward
// pass stops at the accumulator and hands back d loss / d accumulator, which
// the trainer adds up row by row (see trainer.h).

#include <array>
#include <cstdint>
#include <vector>

#include "architecture.h"
#include "sample.h"

namespace Brantoxel::Train {

enum Tensor {
    TransformWeights,  // [feature][dim]
    TransformFactors,  // [offset in a king block][dim]
    TransformBiases,
    Hidden1Weights,    // [output][input]
    Hidden1Biases,
    Hidden2Weights,
    Hidden2Biases,
    OutputWeights,
    OutputBias,
    TensorCount
};

struct TensorInfo {
    const char* name;
    size_t size;
    float min, max;  // clipped to after every step: what the engine's integers hold
};

extern const TensorInfo TensorTable[TensorCount];

// The tensors of the affine layers and the transform bias: small, updated
// densely every step.
constexpr Tensor DenseTensors[] = {TransformBiases, Hidden1Weights, Hidden1Biases, Hidden2Weights,
                                   Hidden2Biases,   OutputWeights,  OutputBias};

using TensorSet = std::array<std::vector<float>, TensorCount>;

// Every tensor at its size, zero-filled; `denseOnly` leaves the two big
// transform tensors empty (a thread's gradients need only the dense ones).
TensorSet zeroTensors(bool denseOnly = false);

struct Model {
    TensorSet tensors = zeroTensors();

    void initialise(uint64_t seed);
    const float* operator[](Tensor t) const { return tensors[t].data(); }
    float* operator[](Tensor t) { return tensors[t].data(); }
};

// Recomputes the folded rows of one block offset for all 64 king squares,
// in float and rounded to the exporter's grid.
void foldOffset(const Model& model, int offset, float* folded, float* quantizedFolded);

// The parameters a forward pass reads: the model's own floats, or their
// quantized twins with activations rounded like the engine's (see
// quantization.h).
struct WeightView {
    const float* folded;             // [feature][dim]
    const float* dense[TensorCount];  // the dense tensors only
    bool quantized;
};

// One sample's activations, kept for its backward pass.
struct Pass {
    alignas(64) float accumulator[ColorCount][HalfDims];  // [perspective][dim], before clipping
    alignas(64) float input[TransformedDims];             // side to move's half first
    alignas(64) float hidden1[HiddenDims];
    alignas(64) float active1[HiddenDims];
    alignas(64) float hidden2[HiddenDims];
    alignas(64) float active2[HiddenDims];
    float output;  // y: the engine's network score is OutputUnits * y
};

void forward(const WeightView& weights, const Sample& sample, Pass& pass);

// Adds the gradient of the dense tensors to `gradients` for d loss / d y =
// `outputGradient`, and writes d loss / d accumulator to
// `accumulatorGradient` ([perspective][dim]). Roundings pass the gradient
// through unchanged; clipping stops it.
void backward(const WeightView& weights, const Pass& pass, Color sideToMove, float outputGradient,
              TensorSet& gradients, float* accumulatorGradient);

} // namespace Brantoxel::Train
