#pragma once
// The layers after the accumulator: the clipped transform of both halves
// into 512 bytes (side to move first), three affine layers with clipped
// activations between them. Everything is integer and exact: activations
// are at most 127 and weights at least -128, so a 512-term dot product stays
// far inside 32 bits, and the vector kernels equal plain arithmetic.
//
// Templates over the SIMD backend (see simd/simd.h); buffers live on the
// caller's stack, 64-byte aligned.

#include <bit>
#include <cstdint>

#include "eval/nnue/network.h"

namespace Brantoxel::Eval::NNUE {

constexpr int ActivationShift = 6;  // weights are scaled by 64
constexpr int OutputDivisor = 16;

template <class B>
void transformInputs(const FeatureAccumulator& acc, Color us, uint8_t* out) {
    const int16_t* halves[2] = {acc.values[us], acc.values[~us]};
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < HalfDims; j += 2 * B::Width) B::clampToBytes(halves[h] + j, out + h * HalfDims + j);
}

// Rows go four at a time so each widened input chunk serves four rows and
// one horizontal step finishes all four sums.
template <class B, int Inputs, int Outputs>
void affine(const AffineLayer<Inputs, Outputs>& layer, const uint8_t* in, int32_t* out) {
    static_assert(Inputs % 16 == 0, "dot products run over 16 bytes at a time");
    int i = 0;
    for (; i + 4 <= Outputs; i += 4) {
        typename B::Sum32 sums[4] = {B::zeroSum(), B::zeroSum(), B::zeroSum(), B::zeroSum()};
        for (int j = 0; j < Inputs; j += 16) {
            typename B::Inputs16 x = B::widen(in + j);
            for (int k = 0; k < 4; ++k) sums[k] = B::multiplyAdd(sums[k], x, layer.weights[i + k] + j);
        }
        B::horizontalSums4(sums, layer.biases + i, out + i);
    }
    for (; i < Outputs; ++i) {
        typename B::Sum32 sum = B::zeroSum();
        for (int j = 0; j < Inputs; j += 16) sum = B::multiplyAdd(sum, B::widen(in + j), layer.weights[i] + j);
        // A file's bias may sit near the 32-bit limit: wrap rather than overflow.
        out[i] = int32_t(uint32_t(layer.biases[i]) + uint32_t(B::horizontalSum(sum)));
    }
}

// The same sums from the pair columns: most activations are zero (clipped
// below), so the kernel walks the non-zero input pairs and adds each one's
// column pair to every output. All 32-bit arithmetic wraps, so the order of
// the additions does not change the result.
template <class B, int Inputs, int Outputs>
void affineByPairs(const AffineLayer<Inputs, Outputs>& layer, const PairColumns<Inputs, Outputs>& columns,
                   const uint8_t* in, int32_t* out) {
    constexpr int Lanes = B::SumLanes;
    static_assert(Inputs % 16 == 0 && Outputs % Lanes == 0);
    constexpr int Groups = Outputs / Lanes;
    typename B::Sum32 sums[Groups];
    for (int g = 0; g < Groups; ++g) sums[g] = B::loadSum(layer.biases + Lanes * g);
    for (int j = 0; j < Inputs; j += 16) {
        for (uint32_t pairs = B::nonzeroPairs(in + j); pairs; pairs &= pairs - 1) {
            int p = j / 2 + std::countr_zero(pairs);
            typename B::Pair x = B::broadcastPair(in + 2 * p);
            const int16_t* column = columns.weights[p];
            for (int g = 0; g < Groups; ++g) sums[g] = B::multiplyAddPair(sums[g], x, column + 2 * Lanes * g);
        }
    }
    for (int g = 0; g < Groups; ++g) B::storeSum(out + Lanes * g, sums[g]);
}

template <class B, int Count>
void clippedActivation(const int32_t* in, uint8_t* out) {
    static_assert(Count % 8 == 0);
    for (int i = 0; i < Count; i += 8) B::activate(in + i, out + i);
}

// The output layer's sum, before the division by OutputDivisor.
template <class B>
int32_t propagate(const FeatureAccumulator& acc, Color us, const LayerStack& layers) {
    alignas(64) uint8_t input[TransformedDims];
    alignas(64) int32_t sums1[HiddenDims];
    alignas(64) uint8_t active1[HiddenDims];
    alignas(64) int32_t sums2[HiddenDims];
    alignas(64) uint8_t active2[HiddenDims];
    int32_t output;

    transformInputs<B>(acc, us, input);
    affineByPairs<B>(layers.hiddenLayer1, layers.hiddenColumns1, input, sums1);
    clippedActivation<B, HiddenDims>(sums1, active1);
    affineByPairs<B>(layers.hiddenLayer2, layers.hiddenColumns2, active1, sums2);
    clippedActivation<B, HiddenDims>(sums2, active2);
    affine<B>(layers.outputLayer, active2, &output);
    return output;
}

} // namespace Brantoxel::Eval::NNUE
