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

// For each 8-bit mask, the positions of its set bits in increasing order.
struct SetBitTable {
    uint16_t positions[256][8] = {};  // [mask][k-th set bit]
    constexpr SetBitTable() {
        for (int mask = 0; mask < 256; ++mask)
            for (int bit = 0, k = 0; bit < 8; ++bit)
                if (mask >> bit & 1) positions[mask][k++] = uint16_t(bit);
    }
};
inline constexpr SetBitTable SetBits{};

// Appends base + the position of each set bit of an 8-bit mask. All eight
// slots are written and the count advances by the bits set, so there is no
// branch per bit to mispredict on inputs that are zero at random; `out`
// needs room for 8 slots past the last index.
inline int appendSetBits(uint32_t mask, int base, uint16_t* out, int count) {
    const uint16_t* positions = SetBits.positions[mask];
    for (int k = 0; k < 8; ++k) out[count + k] = uint16_t(base + positions[k]);
    return count + std::popcount(mask);
}

// Indices of the input pairs (inputs 2p and 2p + 1) that are not both zero,
// in increasing order; returns how many there are.
template <class B, int Inputs>
int collectNonzeroPairs(const uint8_t* in, uint16_t* pairs) {
    static_assert(Inputs % 16 == 0);
    int count = 0;
    for (int j = 0; j < Inputs; j += 16) count = appendSetBits(B::nonzeroPairs(in + j), j / 2, pairs, count);
    return count;
}

// The same for quads (inputs 4q .. 4q + 3).
template <class B, int Inputs>
int collectNonzeroQuads(const uint8_t* in, uint16_t* quads) {
    static_assert(Inputs % 32 == 0);
    int count = 0;
    for (int j = 0; j < Inputs; j += 32) count = appendSetBits(B::nonzeroQuads(in + j), j / 4, quads, count);
    return count;
}

// Consecutive multiply-adds into one register wait for each other, and with
// only two or four registers for all the outputs (AVX2, AVX-512) that wait
// would dominate; several independent sets of sums, added up at the end,
// keep the multipliers busy. Sums wrap, so the grouping changes nothing.
template <class B, int Outputs>
constexpr int sumChains() {
    constexpr int Groups = Outputs / B::SumLanes;
    return Groups >= 8 ? 1 : 8 / Groups;
}

// The same sums as affine from column forms: each listed group of inputs
// (a pair or a quad, `Span` inputs) adds its columns to every output, and the
// unlisted (zero) groups cost nothing. All 32-bit arithmetic wraps, so the
// order of the additions does not change the result.
template <class B, int Span, int Outputs, class Columns, class Step>
void affineByGroups(const int32_t* biases, const Columns& columnWeights, const uint8_t* in, const uint16_t* groups,
                    int groupCount, int32_t* out, Step step) {
    constexpr int Lanes = B::SumLanes;
    static_assert(Outputs % Lanes == 0);
    constexpr int Groups = Outputs / Lanes, Chains = sumChains<B, Outputs>();
    typename B::Acc32 sums[Chains][Groups];
    for (int g = 0; g < Groups; ++g) {
        sums[0][g] = B::loadSum(biases + Lanes * g);
        for (int c = 1; c < Chains; ++c) sums[c][g] = B::zeroSums();
    }
    auto apply = [&](int c, int group) {
        const auto x = step.broadcast(in + Span * group);
        const auto* column = columnWeights[group];
        for (int g = 0; g < Groups; ++g) sums[c][g] = step.multiplyAdd(sums[c][g], x, column + Span * Lanes * g);
    };
    int k = 0;
    for (; k + Chains <= groupCount; k += Chains)
        for (int c = 0; c < Chains; ++c) apply(c, groups[k + c]);
    for (; k < groupCount; ++k) apply(0, groups[k]);
    for (int g = 0; g < Groups; ++g) {
        for (int c = 1; c < Chains; ++c) sums[0][g] = B::addSums(sums[0][g], sums[c][g]);
        B::storeSum(out + Lanes * g, sums[0][g]);
    }
}

template <class B>
struct PairStep {
    static auto broadcast(const uint8_t* in) { return B::broadcastPair(in); }
    static auto multiplyAdd(const typename B::Acc32& sum, const typename B::Pair& x, const int16_t* w) {
        return B::multiplyAddPair(sum, x, w);
    }
};

template <class B>
struct QuadStep {
    static auto broadcast(const uint8_t* in) { return B::broadcastQuad(in); }
    static auto multiplyAdd(const typename B::Acc32& sum, const typename B::Quad& x, const int8_t* w) {
        return B::multiplyAddQuad(sum, x, w);
    }
};

template <class B, int Inputs, int Outputs>
void hiddenAffineByPairs(const AffineLayer<Inputs, Outputs>& layer, const HiddenColumns<Inputs, Outputs>& columns,
                         const uint8_t* in, int32_t* out) {
    uint16_t pairs[Inputs / 2 + 8];
    int count = collectNonzeroPairs<B, Inputs>(in, pairs);
    affineByGroups<B, 2, Outputs>(layer.biases, columns.pairs.weights, in, pairs, count, out, PairStep<B>{});
}

template <class B, int Inputs, int Outputs>
void hiddenAffineByQuads(const AffineLayer<Inputs, Outputs>& layer, const HiddenColumns<Inputs, Outputs>& columns,
                         const uint8_t* in, int32_t* out) {
    uint16_t quads[Inputs / 4 + 8];
    int count = collectNonzeroQuads<B, Inputs>(in, quads);
    affineByGroups<B, 4, Outputs>(layer.biases, columns.quads.weights, in, quads, count, out, QuadStep<B>{});
}

// A hidden layer, in the column form the backend does best. Clipped
// activations are often zero, and with the groups collected first the
// columns cost no more than the rows even when every input is set (the
// FirstLayer benchmarks).
template <class B, int Inputs, int Outputs>
void hiddenAffine(const AffineLayer<Inputs, Outputs>& layer, const HiddenColumns<Inputs, Outputs>& columns,
                  const uint8_t* in, int32_t* out) {
    if constexpr (B::HiddenByQuads)
        hiddenAffineByQuads<B>(layer, columns, in, out);
    else
        hiddenAffineByPairs<B>(layer, columns, in, out);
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
