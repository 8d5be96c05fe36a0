#pragma once
// The SSE2 backend, the baseline of every x86-64. Same operations and lane
// layout as the scalar reference.

#include <emmintrin.h>

#include <cstdint>

namespace Brantoxel::Eval::NNUE::Simd {

struct Sse2 {
    static constexpr const char* Name = "sse2";
    static constexpr int Width = 8;
    // Sixteen XMM registers hold half a perspective while rows are applied.
    static constexpr int AccumulatorRegisters = 16;
    // Without SSSE3's byte multiply-add the first layer goes by pairs.
    static constexpr bool HiddenByQuads = false;

    using Vec16 = __m128i;
    using Sum32 = __m128i;

    // Accumulators and weight rows are 64-byte aligned, so aligned loads.
    static Vec16 load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(int16_t* p, Vec16 v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vec16 add(Vec16 a, Vec16 b) { return _mm_add_epi16(a, b); }
    static Vec16 sub(Vec16 a, Vec16 b) { return _mm_sub_epi16(a, b); }

    // The unsigned saturating pack clamps to 0..255; the byte minimum then
    // lowers the ceiling to 127.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        __m128i packed = _mm_packus_epi16(load(in), load(in + Width));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_min_epu8(packed, _mm_set1_epi8(127)));
    }

    // 16 activations zero-extended to 16 bits, widened once and shared by
    // every row that reads them.
    struct Inputs16 {
        __m128i lo, hi;
    };
    static Inputs16 widen(const uint8_t* in) {
        const __m128i zero = _mm_setzero_si128();
        __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
        return {_mm_unpacklo_epi8(x, zero), _mm_unpackhi_epi8(x, zero)};
    }

    static Sum32 zeroSum() { return _mm_setzero_si128(); }

    // Weights are sign-extended to 16 bits; madd then multiplies and adds
    // neighbouring pairs into 32-bit lanes. With inputs at most 127 and
    // weights in -128..127 nothing overflows.
    static Sum32 multiplyAdd(Sum32 sum, const Inputs16& x, const int8_t* weights) {
        __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(weights));
        __m128i sign = _mm_cmplt_epi8(w, _mm_setzero_si128());
        __m128i lo = _mm_madd_epi16(x.lo, _mm_unpacklo_epi8(w, sign));
        __m128i hi = _mm_madd_epi16(x.hi, _mm_unpackhi_epi8(w, sign));
        return _mm_add_epi32(sum, _mm_add_epi32(lo, hi));
    }

    static int32_t horizontalSum(Sum32 sum) {
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(sum);
    }

    // out[k] = biases[k] + the lanes of sums[k] added up, for k = 0..3,
    // wrapping in 32 bits.
    static void horizontalSums4(const Sum32* sums, const int32_t* biases, int32_t* out) {
        __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
        __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
        __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        total = _mm_add_epi32(total, _mm_loadu_si128(reinterpret_cast<const __m128i*>(biases)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), total);
    }

    static constexpr int SumLanes = 4;  // 32-bit sums per Acc32
    using Acc32 = __m128i;
    static Acc32 loadSum(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeSum(int32_t* p, Acc32 sum) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), sum); }
    static Acc32 zeroSums() { return _mm_setzero_si128(); }
    static Acc32 addSums(Acc32 a, Acc32 b) { return _mm_add_epi32(a, b); }

    // Bit k set when byte 2k or 2k + 1 of the 16 is non-zero.
    static uint32_t nonzeroPairs(const uint8_t* in) {
        __m128i zeroPairs = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(in)), _mm_setzero_si128());
        return ~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(zeroPairs, zeroPairs))) & 0xFF;
    }

    // Inputs in[0] and in[1] as 16-bit lanes, repeated in every 32-bit lane.
    using Pair = __m128i;
    static Pair broadcastPair(const uint8_t* in) { return _mm_set1_epi32(int(in[0] | uint32_t(in[1]) << 16)); }

    // Lane k gains pair[0] * weights[2k] + pair[1] * weights[2k + 1],
    // wrapping; each product fits 16 x 16 -> 32 bits exactly.
    static Acc32 multiplyAddPair(Acc32 sum, Pair pair, const int16_t* weights) {
        return _mm_add_epi32(sum, _mm_madd_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(weights))));
    }

    // Saturating the sums to 16 bits before the shift changes nothing: any
    // sum at or above 127 * 64 still ends at 127, any negative one at 0.
    static void activate(const int32_t* in, uint8_t* out) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
        __m128i words = _mm_srai_epi16(_mm_packs_epi32(lo, hi), 6);
        words = _mm_max_epi16(_mm_min_epi16(words, _mm_set1_epi16(127)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
