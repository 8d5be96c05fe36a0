#pragma once
// The SSE4.1 backend (level sse41-popcnt, which includes SSSE3): the SSE2
// operations plus byte multiply-adds, so the hidden layers go by quads of
// inputs with 8-bit weights, half the memory and fewer steps than the pairs.

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "eval/nnue/simd/sse2.h"

namespace Brantoxel::Eval::NNUE::Simd {

struct Sse41 : Sse2 {
    static constexpr const char* Name = "sse41";
    static constexpr bool HiddenByQuads = true;

    // Bit k set when any of bytes 4k .. 4k + 3 of the 32 is non-zero.
    static uint32_t nonzeroQuads(const uint8_t* in) {
        const __m128i zero = _mm_setzero_si128();
        __m128i lo = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(in)), zero);
        __m128i hi = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(in + 16)), zero);
        uint32_t zeroQuads = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(lo))) |
                             uint32_t(_mm_movemask_ps(_mm_castsi128_ps(hi))) << 4;
        return ~zeroQuads & 0xFF;
    }

    // Inputs in[0..3] repeated in every 32-bit lane.
    using Quad = __m128i;
    static Quad broadcastQuad(const uint8_t* in) {
        int32_t quad;
        std::memcpy(&quad, in, 4);
        return _mm_set1_epi32(quad);
    }

    // maddubs multiplies unsigned input bytes by signed weights and adds
    // neighbours with 16-bit saturation, which never engages here: inputs
    // are at most 127, so a pair lies within 2 * 127 * -128 .. 2 * 127 * 127.
    // The second multiply-add by ones joins the two pairs of each quad.
    static Acc32 multiplyAddQuad(Acc32 sum, Quad quad, const int8_t* weights) {
        __m128i pairs = _mm_maddubs_epi16(quad, _mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
        return _mm_add_epi32(sum, _mm_madd_epi16(pairs, _mm_set1_epi16(1)));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
