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

// Indices of the input pairs (inputs 2p and 2p + 1) that are not both zero,
// in increasing order; returns how many there are.
template <class B, int Inputs>
int collectNonzeroPairs(const uint8_t* in, uint16_t* pairs) {
    static_assert(Inputs % 16 == 0);
    int count = 0;
    for (int j = 0; j < Inputs; j += 16)
        for (uint32_t bits = B::nonzeroPairs(in + j); bits; bits &= bits - 1)
            pairs[count++] = uint16_t(j / 2 + std::countr_zero(bits));
    return count;
}

// The same sums as affine from the pair columns: each listed pair adds its
// column pair to every output, and the unlisted (zero) pairs cost nothing.
// All 32-bit arithmetic wraps, so the order of the additions does not change
// the result.
template <class B, int Inputs, int Outputs>
void affineByPairs(const AffineLayer<Inputs, Outputs>& layer, const PairColumns<Inputs, Outputs>& columns,
                   const uint8_t* in, const uint16_t* pairs, int pairCount, int32_t* out) {
    constexpr int Lanes = B::SumLanes;
    static_assert(Outputs % Lanes == 0);
    constexpr int Groups = Outputs / Lanes;
    typename B::Sum32 sums[Groups];
    for (int g = 0; g < Groups; ++g) sums[g] = B::loadSum(layer.biases + Lanes * g);
    for (int k = 0; k < pairCount; ++k) {
        typename B::Pair x = B::broadcastPair(in + 2 * pairs[k]);
        const int16_t* column = columns.weights[pairs[k]];
        for (int g = 0; g < Groups; ++g) sums[g] = B::multiplyAddPair(sums[g], x, column + 2 * Lanes * g);
    }
    for (int g = 0; g < Groups; ++g) B::storeSum(out + Lanes * g, sums[g]);
}

// A hidden layer. Clipped activations are mostly zero, and with the pairs
// collected first the pair columns cost no more than the rows even when
// every input is set (the FirstLayer benchmarks).
template <class B, int Inputs, int Outputs>
void hiddenAffine(const AffineLayer<Inputs, Outputs>& layer, const PairColumns<Inputs, Outputs>& columns,
                  const uint8_t* in, int32_t* out) {
    uint16_t pairs[Inputs / 2];
    int count = collectNonzeroPairs<B, Inputs>(in, pairs);
    affineByPairs<B>(layer, columns, in, pairs, count, out);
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
    hiddenAffine<B>(layers.hiddenLayer1, layers.hiddenColumns1, input, sums1);
    clippedActivation<B, HiddenDims>(sums1, active1);
    hiddenAffine<B>(layers.hiddenLayer2, layers.hiddenColumns2, active1, sums2);
    clippedActivation<B, HiddenDims>(sums2, active2);
    affine<B>(layers.outputLayer, active2, &output);
    return output;
}

} // namespace Brantoxel::Eval::NNUE
