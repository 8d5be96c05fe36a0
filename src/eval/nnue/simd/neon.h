#pragma once
// The NEON backend of ARM64 (AArch64's baseline, so every arm64 build has
// it): 128-bit registers with the scalar reference's lane layout for the
// accumulator, the transform, the column sums and the activations.
//
// NEON has no 16-bit multiply-add of neighbouring pairs, so the products
// are widened with vmull and neighbours joined with pairwise adds. The byte
// products treat the inputs as signed: every input the kernels see is an
// activation or a transformed value, 0..127, where signed and unsigned bytes
// are the same number. A product of two such bytes fits 16 bits, and so does
// the sum of two of them (at most 2 * 127 * 128), before the pairwise
// widening add takes the sums to 32 bits.

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

namespace Brantoxel::Eval::NNUE::Simd {

struct Neon {
    static constexpr const char* Name = "neon";
    static constexpr int Width = 8;
    // Half a perspective in 16 of the 32 vector registers, leaving the rest
    // for the rows being loaded.
    static constexpr int AccumulatorRegisters = 16;
    // The byte products go by quads as easily as by pairs, with half the
    // weight memory.
    static constexpr bool HiddenByQuads = true;

    using Vec16 = int16x8_t;
    using Sum32 = int32x4_t;
    using Inputs16 = int8x16_t;

    static Vec16 load(const int16_t* p) { return vld1q_s16(p); }
    static void store(int16_t* p, Vec16 v) { vst1q_s16(p, v); }
    static Vec16 add(Vec16 a, Vec16 b) { return vaddq_s16(a, b); }
    static Vec16 sub(Vec16 a, Vec16 b) { return vsubq_s16(a, b); }

    // The unsigned saturating narrow clamps to 0..255; the byte minimum then
    // lowers the ceiling to 127.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        uint8x16_t packed = vcombine_u8(vqmovun_s16(load(in)), vqmovun_s16(load(in + Width)));
        vst1q_u8(out, vminq_u8(packed, vdupq_n_u8(127)));
    }

    static Inputs16 widen(const uint8_t* in) { return vreinterpretq_s8_u8(vld1q_u8(in)); }

    static Sum32 zeroSum() { return vdupq_n_s32(0); }

    // Sixteen byte products, added in pairs to 16 bits, then in pairs again
    // into the four 32-bit lanes.
    static Sum32 addByteProducts(Sum32 sum, int8x16_t x, int8x16_t w) {
        int16x8_t low = vmull_s8(vget_low_s8(x), vget_low_s8(w));
        int16x8_t high = vmull_high_s8(x, w);
        return vpadalq_s16(sum, vpaddq_s16(low, high));
    }

    static Sum32 multiplyAdd(Sum32 sum, Inputs16 x, const int8_t* weights) {
        return addByteProducts(sum, x, vld1q_s8(weights));
    }

    static int32_t horizontalSum(Sum32 sum) { return vaddvq_s32(sum); }

    // out[k] = biases[k] + the lanes of sums[k] added up, wrapping in 32 bits.
    static void horizontalSums4(const Sum32* sums, const int32_t* biases, int32_t* out) {
        int32x4_t total = vpaddq_s32(vpaddq_s32(sums[0], sums[1]), vpaddq_s32(sums[2], sums[3]));
        vst1q_s32(out, vaddq_s32(total, vld1q_s32(biases)));
    }

    static constexpr int SumLanes = 4;
    using Acc32 = int32x4_t;
    static Acc32 loadSum(const int32_t* p) { return vld1q_s32(p); }
    static void storeSum(int32_t* p, Acc32 sum) { vst1q_s32(p, sum); }
    static Acc32 zeroSums() { return vdupq_n_s32(0); }
    static Acc32 addSums(Acc32 a, Acc32 b) { return vaddq_s32(a, b); }

    // One bit per non-zero lane: the lanes' masks kept at their own bit
    // and added across the register.
    static uint32_t nonzeroPairs(const uint8_t* in) {
        static constexpr uint16_t Bits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
        uint16x8_t pairs = vreinterpretq_u16_u8(vld1q_u8(in));
        return vaddvq_u16(vandq_u16(vtstq_u16(pairs, pairs), vld1q_u16(Bits)));
    }

    // Inputs in[0] and in[1] as 16-bit lanes, alternating.
    using Pair = int16x8_t;
    static Pair broadcastPair(const uint8_t* in) {
        return vreinterpretq_s16_u32(vdupq_n_u32(in[0] | uint32_t(in[1]) << 16));
    }

    // Lane k gains pair[0] * weights[2k] + pair[1] * weights[2k + 1]: the
    // eight 32-bit products, added in neighbouring pairs.
    static Acc32 multiplyAddPair(Acc32 sum, Pair pair, const int16_t* weights) {
        int16x8_t w = vld1q_s16(weights);
        int32x4_t low = vmull_s16(vget_low_s16(pair), vget_low_s16(w));
        int32x4_t high = vmull_high_s16(pair, w);
        return vaddq_s32(sum, vpaddq_s32(low, high));
    }

    static uint32_t nonzeroQuads(const uint8_t* in) {
        static constexpr uint32_t Bits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
        uint32x4_t low = vreinterpretq_u32_u8(vld1q_u8(in)), high = vreinterpretq_u32_u8(vld1q_u8(in + 16));
        uint32x4_t bits = vorrq_u32(vandq_u32(vtstq_u32(low, low), vld1q_u32(Bits)),
                                    vandq_u32(vtstq_u32(high, high), vld1q_u32(Bits + 4)));
        return vaddvq_u32(bits);
    }

    // Inputs in[0..3] repeated in every 32-bit lane.
    using Quad = int8x16_t;
    static Quad broadcastQuad(const uint8_t* in) {
        uint32_t quad;
        std::memcpy(&quad, in, 4);
        return vreinterpretq_s8_u32(vdupq_n_u32(quad));
    }

    // Lane k gains the four products of the quad with weights[4k .. 4k + 3].
    static Acc32 multiplyAddQuad(Acc32 sum, Quad quad, const int8_t* weights) {
        return addByteProducts(sum, quad, vld1q_s8(weights));
    }

    // The shift first, then saturating narrows to 16 bits and to unsigned
    // bytes, then the ceiling: clamp(sum >> 6, 0, 127) for every sum.
    static void activate(const int32_t* in, uint8_t* out) {
        int16x8_t words = vcombine_s16(vqmovn_s32(vshrq_n_s32(vld1q_s32(in), 6)),
                                       vqmovn_s32(vshrq_n_s32(vld1q_s32(in + 4), 6)));
        vst1_u8(out, vmin_u8(vqmovun_s16(words), vdup_n_u8(127)));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
