#pragma once
// The AVX-512 backends (levels avx512 and vnni): 512-bit registers for the
// accumulator, the transform and the hidden layers' column sums; the row
// dot products of the output layer and the activations stay those of AVX2,
// they are too narrow to fill a wider register.
//
// Avx512Vnni differs only in the quad multiply-add, which VNNI does in one
// instruction: four unsigned bytes times four signed bytes added into each
// 32-bit lane, without intermediate saturation.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "eval/nnue/simd/avx2.h"

namespace Brantoxel::Eval::NNUE::Simd {

struct Avx512 : Avx2 {
    static constexpr const char* Name = "avx512";
    static constexpr int Width = 32;
    // A whole perspective (256 values) in eight of the 32 ZMM registers.
    static constexpr int AccumulatorRegisters = 8;

    using Vec16 = __m512i;

    static Vec16 load(const int16_t* p) { return _mm512_load_si512(p); }
    static void store(int16_t* p, Vec16 v) { _mm512_store_si512(p, v); }
    static Vec16 add(Vec16 a, Vec16 b) { return _mm512_add_epi16(a, b); }
    static Vec16 sub(Vec16 a, Vec16 b) { return _mm512_sub_epi16(a, b); }

    // packus interleaves the two inputs' 128-bit lanes; the permute puts the
    // eight 64-bit pieces back in input order. GCC 12's permute intrinsic
    // starts from a deliberately undefined register, which it then reports
    // as (maybe) used uninitialized wherever the call is inlined into code
    // built at -O1 (the tests' own files): a false report, fatal with -Werror.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        __m512i packed = _mm512_packus_epi16(load(in), load(in + Width));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
        packed = _mm512_permutexvar_epi64(_mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0), packed);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        _mm512_store_si512(out, _mm512_min_epu8(packed, _mm512_set1_epi8(127)));
    }

    static constexpr int SumLanes = 16;
    using Acc32 = __m512i;
    static Acc32 loadSum(const int32_t* p) { return _mm512_loadu_si512(p); }
    static void storeSum(int32_t* p, Acc32 sum) { _mm512_storeu_si512(p, sum); }
    static Acc32 zeroSums() { return _mm512_setzero_si512(); }
    static Acc32 addSums(Acc32 a, Acc32 b) { return _mm512_add_epi32(a, b); }

    using Pair = __m512i;
    static Pair broadcastPair(const uint8_t* in) { return _mm512_set1_epi32(int(in[0] | uint32_t(in[1]) << 16)); }

    static Acc32 multiplyAddPair(Acc32 sum, Pair pair, const int16_t* weights) {
        return _mm512_add_epi32(sum, _mm512_madd_epi16(pair, _mm512_load_si512(weights)));
    }

    static uint32_t nonzeroQuads(const uint8_t* in) {
        __m256i quads = _mm256_load_si256(reinterpret_cast<const __m256i*>(in));
        return _mm256_test_epi32_mask(quads, quads);
    }

    using Quad = __m512i;
    static Quad broadcastQuad(const uint8_t* in) {
        int32_t quad;
        std::memcpy(&quad, in, 4);
        return _mm512_set1_epi32(quad);
    }

    // Exact for inputs of at most 127 (see the SSE4.1 backend).
    static Acc32 multiplyAddQuad(Acc32 sum, Quad quad, const int8_t* weights) {
        __m512i pairs = _mm512_maddubs_epi16(quad, _mm512_load_si512(weights));
        return _mm512_add_epi32(sum, _mm512_madd_epi16(pairs, _mm512_set1_epi16(1)));
    }
};

struct Avx512Vnni : Avx512 {
    static constexpr const char* Name = "vnni";

    static Acc32 multiplyAddQuad(Acc32 sum, Quad quad, const int8_t* weights) {
        return _mm512_dpbusd_epi32(sum, quad, _mm512_load_si512(weights));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
