/*
 * Provides the vector steps of network evaluation as stateless static functions on one type, which
 * evaluation templates take as a parameter. Accumulator values are added and subtracted as 16-bit
 * lanes, then clampToBytes narrows them to layer inputs. A hidden layer finds its nonzero input
 * groups, broadcasts each and adds its weight column into 32-bit sums, which activate turns into
 * the next layer's bytes. The row functions instead form dot products and sum across lanes. Both
 * narrowing steps cap bytes at 127, which multiplyAddQuad depends on.
 */
#pragma once
// The AVX2 backend, compiled into builds of level avx2 and above. Registers
// are 256 bits wide; every operation keeps the meaning of its scalar-reference
// twin, including the order of bytes that the lane-wise packs would
// otherwise interleave.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace Brantoxel::Eval::NNUE::Simd {

struct Avx2 {
    static constexpr const char* Name = "avx2";
    static constexpr int Width = 16;
    // Sixteen registers of 16 lanes cover all 256 values of a perspective at once.
    static constexpr int AccumulatorRegisters = 16;
    static constexpr bool HiddenByQuads = true;

    using Vec16 = __m256i;
    using Sum32 = __m256i;
    using Inputs16 = __m256i;

    static Vec16 load(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(int16_t* p, Vec16 v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vec16 add(Vec16 a, Vec16 b) { return _mm256_add_epi16(a, b); }
    static Vec16 sub(Vec16 a, Vec16 b) { return _mm256_sub_epi16(a, b); }

    // Saturating pack to 0..255, then the byte minimum for the ceiling of
    // 127. packus works within 128-bit halves; the permute restores input
    // order.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        __m256i packed = _mm256_packus_epi16(load(in), load(in + Width));
        // After the pack the 64-bit pieces stand as first-low, second-low, first-high,
        // second-high; picking 0, 2, 1, 3 sorts them. A value of 300 packs to 255 and ends at 127,
        // while -5 becomes 0.
        packed = _mm256_min_epu8(_mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)), _mm256_set1_epi8(127));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), packed);
    }

    static Inputs16 widen(const uint8_t* in) {
        return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(in)));
    }

    static Sum32 zeroSum() { return _mm256_setzero_si256(); }

    static Sum32 multiplyAdd(Sum32 sum, Inputs16 x, const int8_t* weights) {
        __m256i w = _mm256_cvtepi8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
        // madd adds neighbouring 16-bit products into 32-bit lanes, so no product saturates.
        return _mm256_add_epi32(sum, _mm256_madd_epi16(x, w));
    }

    static __m128i fold(Sum32 sum) {
        return _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    }

    static int32_t horizontalSum(Sum32 sum) {
        __m128i s = fold(sum);
        // Adds the swapped halves, then swapped neighbours: 1, 2, 3, 4 becomes 4, 6, 4, 6 and then
        // 10 in every lane.
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(s);
    }

    static void horizontalSums4(const Sum32* sums, const int32_t* biases, int32_t* out) {
        __m128i a = fold(sums[0]), b = fold(sums[1]), c = fold(sums[2]), d = fold(sums[3]);
        // Interleaving transposes while adding: ab holds a0+a2, b0+b2, a1+a3, b1+b3. The 64-bit
        // unpacks then line up the halves so that lane i of the total belongs to sums[i].
        __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
        __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        total = _mm_add_epi32(total, _mm_loadu_si128(reinterpret_cast<const __m128i*>(biases)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), total);
    }

    static constexpr int SumLanes = 8;
    using Acc32 = __m256i;
    static Acc32 loadSum(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeSum(int32_t* p, Acc32 sum) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), sum); }
    static Acc32 zeroSums() { return _mm256_setzero_si256(); }
    static Acc32 addSums(Acc32 a, Acc32 b) { return _mm256_add_epi32(a, b); }

    static uint32_t nonzeroPairs(const uint8_t* in) {
        __m128i zeroPairs = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(in)), _mm_setzero_si128());
        // Bit p is set when either byte of pair p is nonzero. The pack doubles the eight results,
        // hence the mask: if only in[5] is nonzero, the result is 0x04.
        return ~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(zeroPairs, zeroPairs))) & 0xFF;
    }

    using Pair = __m256i;
    // Inputs 3 and 5 form 0x00050003, so the first input meets the even-indexed weight and the
    // second the odd one.
    static Pair broadcastPair(const uint8_t* in) { return _mm256_set1_epi32(int(in[0] | uint32_t(in[1]) << 16)); }

    static Acc32 multiplyAddPair(Acc32 sum, Pair pair, const int16_t* weights) {
        return _mm256_add_epi32(sum,
                                _mm256_madd_epi16(pair, _mm256_load_si256(reinterpret_cast<const __m256i*>(weights))));
    }

    static uint32_t nonzeroQuads(const uint8_t* in) {
        __m256i zeroQuads = _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(in)),
                                               _mm256_setzero_si256());
        // movemask takes one sign bit per 32-bit lane, so 32 input bytes give eight bits; a lone
        // nonzero in[13] yields 0x08.
        return ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(zeroQuads))) & 0xFF;
    }

    using Quad = __m256i;
    static Quad broadcastQuad(const uint8_t* in) {
        int32_t quad;
        // memcpy keeps the bytes in memory order and needs no alignment, so input k of the quad
        // meets weight 4o + k.
        std::memcpy(&quad, in, 4);
        return _mm256_set1_epi32(quad);
    }

    // Exact for inputs of at most 127 (see the SSE4.1 backend).
    static Acc32 multiplyAddQuad(Acc32 sum, Quad quad, const int8_t* weights) {
        // The inputs must be the first operand, the one maddubs reads as unsigned. Two products
        // reach at most 2 * 127 * 128 = 32512 in magnitude, which fits 16 bits; inputs of 255
        // could saturate.
        __m256i pairs = _mm256_maddubs_epi16(quad, _mm256_load_si256(reinterpret_cast<const __m256i*>(weights)));
        return _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
    }

    static void activate(const int32_t* in, uint8_t* out) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
        // Saturating to 16 bits before the shift is harmless, because 32767 >> 6 is 511, still
        // above the cap. A sum of 1000 gives 15, 10000 gives 156 and then 127, and -100 gives -2
        // and then 0.
        __m128i words = _mm_srai_epi16(_mm_packs_epi32(lo, hi), 6);
        words = _mm_max_epi16(_mm_min_epi16(words, _mm_set1_epi16(127)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
