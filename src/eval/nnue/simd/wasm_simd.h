#pragma once
// The WebAssembly backend (level wasm): 128-bit SIMD, with the scalar
// reference's lane layout throughout. The instruction set's signed 16-bit
// dot product (i32x4.dot_i16x8_s) adds neighbouring products into 32-bit
// lanes as SSE2's madd does, so the byte rows are widened to 16 bits and go
// the SSE2 way. There is no byte multiply-add to join quads in one step
// (that waits for relaxed SIMD), so the hidden layers go by pairs.

#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>

namespace Brantoxel::Eval::NNUE::Simd {

struct WasmSimd {
    static constexpr const char* Name = "wasm_simd";
    static constexpr int Width = 8;
    // The engines that run WebAssembly keep sixteen vector registers on
    // x86-64 and thirty-two on ARM64; sixteen fit either.
    static constexpr int AccumulatorRegisters = 16;
    static constexpr bool HiddenByQuads = false;

    using Vec16 = v128_t;
    using Sum32 = v128_t;

    static Vec16 load(const int16_t* p) { return wasm_v128_load(p); }
    static void store(int16_t* p, Vec16 v) { wasm_v128_store(p, v); }
    static Vec16 add(Vec16 a, Vec16 b) { return wasm_i16x8_add(a, b); }
    static Vec16 sub(Vec16 a, Vec16 b) { return wasm_i16x8_sub(a, b); }

    // The unsigned saturating narrow clamps to 0..255; the byte minimum then
    // lowers the ceiling to 127.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        v128_t packed = wasm_u8x16_narrow_i16x8(load(in), load(in + Width));
        wasm_v128_store(out, wasm_u8x16_min(packed, wasm_u8x16_splat(127)));
    }

    // 16 activations zero-extended to 16 bits, widened once and shared by
    // every row that reads them.
    struct Inputs16 {
        v128_t lo, hi;
    };
    static Inputs16 widen(const uint8_t* in) {
        v128_t x = wasm_v128_load(in);
        return {wasm_u16x8_extend_low_u8x16(x), wasm_u16x8_extend_high_u8x16(x)};
    }

    static Sum32 zeroSum() { return wasm_i32x4_splat(0); }

    // Products of inputs at most 127 and weights in -128..127: the dot
    // product's pair sums never leave 32 bits.
    static Sum32 multiplyAdd(Sum32 sum, const Inputs16& x, const int8_t* weights) {
        v128_t w = wasm_v128_load(weights);
        v128_t lo = wasm_i32x4_dot_i16x8(x.lo, wasm_i16x8_extend_low_i8x16(w));
        v128_t hi = wasm_i32x4_dot_i16x8(x.hi, wasm_i16x8_extend_high_i8x16(w));
        return wasm_i32x4_add(sum, wasm_i32x4_add(lo, hi));
    }

    static int32_t horizontalSum(Sum32 sum) {
        sum = wasm_i32x4_add(sum, wasm_i32x4_shuffle(sum, sum, 2, 3, 0, 1));
        sum = wasm_i32x4_add(sum, wasm_i32x4_shuffle(sum, sum, 1, 0, 3, 2));
        return wasm_i32x4_extract_lane(sum, 0);
    }

    // out[k] = biases[k] + the lanes of sums[k] added up, for k = 0..3,
    // wrapping in 32 bits: the four registers transposed by shuffles.
    static void horizontalSums4(const Sum32* sums, const int32_t* biases, int32_t* out) {
        v128_t ab = wasm_i32x4_add(wasm_i32x4_shuffle(sums[0], sums[1], 0, 4, 1, 5),
                                   wasm_i32x4_shuffle(sums[0], sums[1], 2, 6, 3, 7));
        v128_t cd = wasm_i32x4_add(wasm_i32x4_shuffle(sums[2], sums[3], 0, 4, 1, 5),
                                   wasm_i32x4_shuffle(sums[2], sums[3], 2, 6, 3, 7));
        v128_t total = wasm_i32x4_add(wasm_i32x4_shuffle(ab, cd, 0, 1, 4, 5), wasm_i32x4_shuffle(ab, cd, 2, 3, 6, 7));
        wasm_v128_store(out, wasm_i32x4_add(total, wasm_v128_load(biases)));
    }

    static constexpr int SumLanes = 4;
    using Acc32 = v128_t;
    static Acc32 loadSum(const int32_t* p) { return wasm_v128_load(p); }
    static void storeSum(int32_t* p, Acc32 sum) { wasm_v128_store(p, sum); }
    static Acc32 zeroSums() { return wasm_i32x4_splat(0); }
    static Acc32 addSums(Acc32 a, Acc32 b) { return wasm_i32x4_add(a, b); }

    // Bit k set when byte 2k or 2k + 1 of the 16 is non-zero.
    static uint32_t nonzeroPairs(const uint8_t* in) {
        v128_t zeroPairs = wasm_i16x8_eq(wasm_v128_load(in), wasm_i16x8_splat(0));
        return ~wasm_i16x8_bitmask(zeroPairs) & 0xFF;
    }

    // Inputs in[0] and in[1] as 16-bit lanes, repeated in every 32-bit lane.
    using Pair = v128_t;
    static Pair broadcastPair(const uint8_t* in) { return wasm_i32x4_splat(int32_t(in[0] | uint32_t(in[1]) << 16)); }

    // Lane k gains pair[0] * weights[2k] + pair[1] * weights[2k + 1].
    static Acc32 multiplyAddPair(Acc32 sum, Pair pair, const int16_t* weights) {
        return wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(pair, wasm_v128_load(weights)));
    }

    // Saturating the sums to 16 bits before the shift changes nothing: any
    // sum at or above 127 * 64 still ends at 127, any negative one at 0.
    static void activate(const int32_t* in, uint8_t* out) {
        v128_t words = wasm_i16x8_narrow_i32x4(wasm_v128_load(in), wasm_v128_load(in + 4));
        words = wasm_i16x8_shr(words, 6);
        words = wasm_i16x8_max(wasm_i16x8_min(words, wasm_i16x8_splat(127)), wasm_i16x8_splat(0));
        const int64_t bytes = wasm_i64x2_extract_lane(wasm_u8x16_narrow_i16x8(words, words), 0);
        std::memcpy(out, &bytes, sizeof bytes);
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
