/*
 * Does the network's arithmetic: tensor sizes and limits, starting values, folding of factor rows,
 * and the forward and backward passes. forward sums folded rows into two accumulators, clips them
 * and runs the affine layers, leaving the intermediates in Pass; backward walks that Pass in
 * reverse with the same weights. Folded rows are derived data: once a real or factor row changes
 * they are stale until foldOffset runs for that offset.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "quantization.h"
#include "row_sum.h"

namespace Brantoxel::Train {

namespace {

// Hidden and output biases are int32: no trained value comes near.
constexpr float Unbounded = 1e30f;

} // namespace

// Indexed by the Tensor enum, so the order must match it; the checkpoint reader also checks stored
// counts against these sizes. The largest tensor, the transform weights, holds 41024 * 256 =
// 10,502,144 floats.
const TensorInfo TensorTable[TensorCount] = {
    {"transform weights", size_t(FeatureCount) * HalfDims, -TransformWeightLimit, TransformWeightLimit},
    {"transform factors", size_t(FactorCount) * HalfDims, -TransformWeightLimit, TransformWeightLimit},
    {"transform biases", HalfDims, -TransformBiasLimit, TransformBiasLimit},
    {"hidden1 weights", HiddenDims * TransformedDims, HiddenWeightMin, HiddenWeightMax},
    {"hidden1 biases", HiddenDims, -Unbounded, Unbounded},
    {"hidden2 weights", HiddenDims * HiddenDims, HiddenWeightMin, HiddenWeightMax},
    {"hidden2 biases", HiddenDims, -Unbounded, Unbounded},
    {"output weights", HiddenDims, HiddenWeightMin, HiddenWeightMax},
    {"output bias", 1, -Unbounded, Unbounded},
};

// With denseOnly the two transform tensors stay empty vectors, so nothing may index them in such a
// set.
TensorSet zeroTensors(bool denseOnly) {
    TensorSet set;
    for (int t = 0; t < TensorCount; ++t)
        if (!denseOnly || (t != TransformWeights && t != TransformFactors)) set[t].assign(TensorTable[t].size, 0.0f);
    return set;
}

// One generator feeds the tensors in turn, so reordering the fills or changing a size alters the
// later random tensors for the same seed.
void Model::initialise(uint64_t seed) {
    std::mt19937_64 random(seed);
    auto fill = [&](Tensor t, float limit) {
        std::uniform_real_distribution<float> uniform(-limit, limit);
        for (float& w : tensors[t]) w = uniform(random);
    };
    // Real rows start at zero so every king square begins as the factors
    // say; factors of +-0.1 over some 26 pieces spread the accumulators
    // around the bias of 0.5, inside the clipped range.
    std::fill(tensors[TransformWeights].begin(), tensors[TransformWeights].end(), 0.0f);
    fill(TransformFactors, 0.1f);
    std::fill(tensors[TransformBiases].begin(), tensors[TransformBiases].end(), 0.5f);
    // The usual 1 / sqrt(fan-in) for the affine layers.
    fill(Hidden1Weights, 1 / std::sqrt(float(TransformedDims)));
    fill(Hidden1Biases, 1 / std::sqrt(float(TransformedDims)));
    // The fan-in falls from 512 to 32 here, so the range grows from about 0.044 to about 0.177,
    // still well inside the hidden weight limits of about +-2.
    fill(Hidden2Weights, 1 / std::sqrt(float(HiddenDims)));
    fill(Hidden2Biases, 1 / std::sqrt(float(HiddenDims)));
    fill(OutputWeights, 1 / std::sqrt(float(HiddenDims)));
    tensors[OutputBias][0] = 0;
}

// One factor row is shared by all 64 king blocks, so a change to it makes 64 folded rows stale.
// Offset 5 in king block 2, for example, is row 2 * 641 + 5 = 1287.
void foldOffset(const Model& model, int offset, float* folded, float* quantizedFolded) {
    const float* factor = model[TransformFactors] + size_t(offset) * HalfDims;
    for (int king = 0; king < 64; ++king) {
        const size_t row = (size_t(king) * FactorCount + offset) * HalfDims;
        const float* real = model[TransformWeights] + row;
        // Through local rows, which cannot alias the tables, so the loops
        // vectorise without runtime checks.
        alignas(64) float sum[HalfDims], rounded[HalfDims];
        for (int d = 0; d < HalfDims; ++d) sum[d] = real[d] + factor[d];
        // The sum is rounded, not its two parts, so a folded row carries one rounding error
        // instead of two.
        for (int d = 0; d < HalfDims; ++d) rounded[d] = onGrid(sum[d], ActivationUnits);
        std::copy_n(sum, HalfDims, folded + row);
        std::copy_n(rounded, HalfDims, quantizedFolded + row);
    }
}

namespace {

float clip01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// The bounds are strict: a sum of exactly 0 or 1 counts as clipped and passes no gradient.
bool passes(float x) { return x > 0.0f && x < 1.0f; }

// May run in place, as forward does on the input, because each element is read before it is
// overwritten.
void activate(const float* sums, float* out, int count, bool quantized) {
    for (int i = 0; i < count; ++i) out[i] = quantized ? roundedActivation(clip01(sums[i])) : clip01(sums[i]);
}

template <int Inputs, int Outputs>
void affine(const float* weights, const float* biases, const float* in, float* out) {
    for (int o = 0; o < Outputs; ++o) {
        const float* row = weights + o * Inputs;
        float sum = 0;
        for (int i = 0; i < Inputs; ++i) sum += row[i] * in[i];
        out[o] = biases[o] + sum;
    }
}

// Given d loss / d sums of a layer with clipped inputs `in`: adds the weight
// and bias gradients and writes d loss / d in. Rows whose sum was clipped
// carry no gradient and are skipped, which is most of them.
template <int Inputs, int Outputs>
void affineBackward(const float* weights, const float* in, const float* sumGradient, float* weightGradient,
                    float* biasGradient, float* inGradient) {
    std::fill(inGradient, inGradient + Inputs, 0.0f);
    for (int o = 0; o < Outputs; ++o) {
        const float g = sumGradient[o];
        if (g == 0.0f) continue;
        biasGradient[o] += g;
        const float* row = weights + o * Inputs;
        float* rowGradient = weightGradient + o * Inputs;
        // The slope by a weight is its input, and by an input its weight. With g = 0.5, input 0.8
        // and weight -0.25, the weight gradient gains 0.4 and the input gradient -0.125.
        for (int i = 0; i < Inputs; ++i) {
            rowGradient[i] += g * in[i];
            inGradient[i] += g * row[i];
        }
    }
}

} // namespace

void forward(const WeightView& w, const Sample& sample, Pass& pass) {
    for (Color c : {White, Black})
        sumRows(w.dense[TransformBiases], w.folded, sample.features[c], sample.featureCount, pass.accumulator[c]);
    // Accumulators are stored by colour, but the layers see the mover's half first: with Black to
    // move, Black's accumulator fills inputs 0..255.
    const Color us = sample.sideToMove;
    for (int d = 0; d < HalfDims; ++d) {
        pass.input[d] = clip01(pass.accumulator[us][d]);
        pass.input[HalfDims + d] = clip01(pass.accumulator[~us][d]);
    }
    // The accumulator is on the 1/127 grid already, up to float error.
    if (w.quantized) activate(pass.input, pass.input, TransformedDims, true);
    affine<TransformedDims, HiddenDims>(w.dense[Hidden1Weights], w.dense[Hidden1Biases], pass.input, pass.hidden1);
    // The raw sums stay in hidden1 beside the clipped active1, because backward needs them to tell
    // where the clip stopped the gradient.
    activate(pass.hidden1, pass.active1, HiddenDims, w.quantized);
    affine<HiddenDims, HiddenDims>(w.dense[Hidden2Weights], w.dense[Hidden2Biases], pass.active1, pass.hidden2);
    activate(pass.hidden2, pass.active2, HiddenDims, w.quantized);
    affine<HiddenDims, 1>(w.dense[OutputWeights], w.dense[OutputBias], pass.active2, &pass.output);
}

// The pass must come from forward with these weights, and sideToMove must be that sample's, or the
// two halves are swapped. Dense gradients accumulate, so the samples of a batch can share one set
// that was zeroed beforehand.
void backward(const WeightView& w, const Pass& pass, Color sideToMove, float outputGradient, TensorSet& gradients,
              float* accumulatorGradient) {
    float active2Gradient[HiddenDims], hidden2Gradient[HiddenDims];
    affineBackward<HiddenDims, 1>(w.dense[OutputWeights], pass.active2, &outputGradient,
                                  gradients[OutputWeights].data(), gradients[OutputBias].data(), active2Gradient);
    // Tested on the raw sum, not on active2: in a quantized pass a sum of 0.002 is rounded to 0 on
    // the 1/127 grid, yet it lies inside the range and still carries gradient.
    for (int i = 0; i < HiddenDims; ++i) hidden2Gradient[i] = passes(pass.hidden2[i]) ? active2Gradient[i] : 0.0f;

    float active1Gradient[HiddenDims], hidden1Gradient[HiddenDims];
    affineBackward<HiddenDims, HiddenDims>(w.dense[Hidden2Weights], pass.active1, hidden2Gradient,
                                           gradients[Hidden2Weights].data(), gradients[Hidden2Biases].data(),
                                           active1Gradient);
    for (int i = 0; i < HiddenDims; ++i) hidden1Gradient[i] = passes(pass.hidden1[i]) ? active1Gradient[i] : 0.0f;

    alignas(64) float inputGradient[TransformedDims];
    affineBackward<TransformedDims, HiddenDims>(w.dense[Hidden1Weights], pass.input, hidden1Gradient,
                                                gradients[Hidden1Weights].data(), gradients[Hidden1Biases].data(),
                                                inputGradient);

    // The input is the side to move's accumulator, then the other one.
    const Color us = sideToMove;
    // Returns to slots by colour, undoing the mover-first order of the input, so each half lines
    // up with the feature list its accumulator was summed from.
    float* usGradient = accumulatorGradient + us * HalfDims;
    float* themGradient = accumulatorGradient + (~us) * HalfDims;
    float* biasGradient = gradients[TransformBiases].data();
    for (int d = 0; d < HalfDims; ++d) {
        usGradient[d] = passes(pass.accumulator[us][d]) ? inputGradient[d] : 0.0f;
        themGradient[d] = passes(pass.accumulator[~us][d]) ? inputGradient[HalfDims + d] : 0.0f;
        // Both accumulators are built on the same bias vector, so its gradient is the sum of the
        // two.
        biasGradient[d] += usGradient[d] + themGradient[d];
    }
}

} // namespace Brantoxel::Train
