#pragma once
// The reference backend: the same 128-bit "registers" as the SSE backends,
// but every lane computed by plain integer arithmetic straight from the
// definition. The other backends must match it bit for bit.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Brantoxel::Eval::NNUE::Simd {

struct Scalar {
    static constexpr const char* Name = "scalar";
    static constexpr int Width = 8;  // 16-bit lanes per register
    static constexpr int AccumulatorRegisters = 16;
    static constexpr bool HiddenByQuads = false;

    struct Vec16 {
        int16_t lane[Width];
    };
    struct Sum32 {
        int32_t lane[4];
    };

    static Vec16 load(const int16_t* p) {
        Vec16 v;
        std::memcpy(v.lane, p, sizeof v.lane);
        return v;
    }
    static void store(int16_t* p, const Vec16& v) { std::memcpy(p, v.lane, sizeof v.lane); }

    // Two's-complement wrap-around: the conversion back to 16 bits is modular.
    static Vec16 add(const Vec16& a, const Vec16& b) {
        Vec16 r;
        for (int i = 0; i < Width; ++i) r.lane[i] = int16_t(a.lane[i] + b.lane[i]);
        return r;
    }
    static Vec16 sub(const Vec16& a, const Vec16& b) {
        Vec16 r;
        for (int i = 0; i < Width; ++i) r.lane[i] = int16_t(a.lane[i] - b.lane[i]);
        return r;
    }

    // 2 * Width accumulator values (two registers) to as many bytes, each
    // clamped to 0..127.
    static void clampToBytes(const int16_t* in, uint8_t* out) {
        for (int i = 0; i < 2 * Width; ++i) out[i] = uint8_t(std::clamp<int>(in[i], 0, 127));
    }

    struct Inputs16 {
        const uint8_t* bytes;
    };
    static Inputs16 widen(const uint8_t* in) { return {in}; }

    static Sum32 zeroSum() { return Sum32{{0, 0, 0, 0}}; }

    // Adds the 16 products in[j] * weights[j], pairwise, into the four lanes.
    static Sum32 multiplyAdd(const Sum32& sum, const Inputs16& in, const int8_t* weights) {
        Sum32 r = sum;
        for (int j = 0; j < 16; ++j) r.lane[(j / 2) % 4] += int32_t(in.bytes[j]) * int32_t(weights[j]);
        return r;
    }

    static int32_t horizontalSum(const Sum32& sum) { return sum.lane[0] + sum.lane[1] + sum.lane[2] + sum.lane[3]; }

    // A file's bias may sit near the 32-bit limit: wrap rather than overflow.
    static void horizontalSums4(const Sum32* sums, const int32_t* biases, int32_t* out) {
        for (int k = 0; k < 4; ++k) out[k] = int32_t(uint32_t(biases[k]) + uint32_t(horizontalSum(sums[k])));
    }

    // The column forms' registers: SumLanes outputs' 32-bit sums, wrapping.
    static constexpr int SumLanes = 4;
    using Acc32 = Sum32;
    static Acc32 loadSum(const int32_t* p) { return Acc32{{p[0], p[1], p[2], p[3]}}; }
    static void storeSum(int32_t* p, const Acc32& sum) { std::memcpy(p, sum.lane, sizeof sum.lane); }
    static Acc32 zeroSums() { return Acc32{{0, 0, 0, 0}}; }
    static Acc32 addSums(const Acc32& a, const Acc32& b) {
        Acc32 r;
        for (int k = 0; k < SumLanes; ++k) r.lane[k] = int32_t(uint32_t(a.lane[k]) + uint32_t(b.lane[k]));
        return r;
    }

    // Bit k set when byte 2k or 2k + 1 of the 16 is non-zero.
    static uint32_t nonzeroPairs(const uint8_t* in) {
        uint32_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= uint32_t(in[2 * k] != 0 || in[2 * k + 1] != 0) << k;
        return bits;
    }

    struct Pair {
        int32_t first, second;
    };
    static Pair broadcastPair(const uint8_t* in) { return {in[0], in[1]}; }

    // Lane k gains pair.first * weights[2k] + pair.second * weights[2k + 1].
    static Acc32 multiplyAddPair(const Acc32& sum, const Pair& pair, const int16_t* weights) {
        Acc32 r;
        for (int k = 0; k < SumLanes; ++k)
            r.lane[k] = int32_t(uint32_t(sum.lane[k]) +
                                uint32_t(pair.first * weights[2 * k] + pair.second * weights[2 * k + 1]));
        return r;
    }

    // Bit k set when any of bytes 4k .. 4k + 3 of the 32 is non-zero.
    static uint32_t nonzeroQuads(const uint8_t* in) {
        uint32_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= uint32_t((in[4 * k] | in[4 * k + 1] | in[4 * k + 2] | in[4 * k + 3]) != 0) << k;
        return bits;
    }

    struct Quad {
        int32_t x[4];
    };
    static Quad broadcastQuad(const uint8_t* in) { return {{in[0], in[1], in[2], in[3]}}; }

    // Lane k gains the four products quad.x[j] * weights[4k + j].
    static Acc32 multiplyAddQuad(const Acc32& sum, const Quad& quad, const int8_t* weights) {
        Acc32 r;
        for (int k = 0; k < SumLanes; ++k) {
            int32_t products = 0;
            for (int j = 0; j < 4; ++j) products += quad.x[j] * weights[4 * k + j];
            r.lane[k] = int32_t(uint32_t(sum.lane[k]) + uint32_t(products));
        }
        return r;
    }

    // Eight layer sums to eight activations: clamp(sum >> 6, 0, 127).
    static void activate(const int32_t* in, uint8_t* out) {
        for (int i = 0; i < 8; ++i) out[i] = uint8_t(std::clamp(in[i] >> 6, 0, 127));
    }
};

} // namespace Brantoxel::Eval::NNUE::Simd
