/*
 * Holds the vector operations to the scalar ones, and the scalar ones to numbers worked out by
 * hand. In the first test both sides get the same random or extreme data; the scalar code covers a
 * wide register in several steps, and the stored results must match bit for bit. The second test
 * fixes what the reference itself must do at the edges: where it clamps, where it wraps and which
 * bits its masks set.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/random.h"
#include "eval/nnue/simd/simd.h"
#include "support/backends.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE::Simd;
using namespace Brantoxel::Testing;

// Every vector backend against the scalar reference, on random registers
// mixed with the extreme values where saturation tricks would show.
template <class B>
class SimdBackend : public testing::Test {};
TYPED_TEST_SUITE(SimdBackend, VectorBackendTypes, BackendName);

TYPED_TEST(SimdBackend, MatchesScalar) {
    using B = TypeParam;
    constexpr int W = B::Width, Step = Scalar::Width;  // the reference covers W lanes in W / Step calls
    // W counts 16-bit lanes and L counts 32-bit ones. The scalar reference has 8 and 4, so a
    // 16-lane backend takes two scalar calls for each of its own.
    constexpr int L = B::SumLanes, RefL = Scalar::SumLanes;
    RandomGenerator random(7);
    const int16_t extremes16[] = {INT16_MIN, -1, 0, 127, 128, 255, 256, INT16_MAX};
    // These sit around the steps of activate, which divides by 64 and clamps to 0 to 127: 63 gives
    // 0, 64 gives 1, 127 * 64 - 1 gives 126 and 127 * 64 gives 127.
    const int32_t extremes32[] = {INT32_MIN, -65, -64, -1, 0, 63, 64, 127 * 64 - 1, 127 * 64, 32767 * 64, INT32_MAX};
    for (int round = 0; round < 2000; ++round) {
        alignas(64) int16_t a[2 * W], b[2 * W];
        alignas(64) uint8_t bytes[32];
        alignas(64) int8_t weights[16];
        alignas(64) int32_t sums[8];
        for (int i = 0; i < 2 * W; ++i) {
            uint64_t r = random.next();
            a[i] = round % 4 == 0 ? extremes16[r % 8] : int16_t(r);
            b[i] = int16_t(r >> 16);
            if (i < 32) bytes[i] = uint8_t((r >> 32) % 128);
            if (i < 16) weights[i] = int8_t(r >> 40);
            // The varying right shift spreads the sums over many magnitudes. Unshifted random
            // values would nearly all be clamped by activate.
            if (i < 8) sums[i] = round % 3 == 0 ? extremes32[(r >> 48) % 11] : int32_t(r >> 20) >> (r % 16);
        }
        alignas(64) int16_t vecOut[W], refOut[W];
        B::store(vecOut, B::add(B::load(a), B::load(b)));
        for (int k = 0; k < W; k += Step) Scalar::store(refOut + k, Scalar::add(Scalar::load(a + k), Scalar::load(b + k)));
        ASSERT_EQ(0, memcmp(vecOut, refOut, sizeof vecOut)) << "add, round " << round;
        B::store(vecOut, B::sub(B::load(a), B::load(b)));
        for (int k = 0; k < W; k += Step) Scalar::store(refOut + k, Scalar::sub(Scalar::load(a + k), Scalar::load(b + k)));
        ASSERT_EQ(0, memcmp(vecOut, refOut, sizeof vecOut)) << "sub, round " << round;

        alignas(64) uint8_t vecBytes[2 * W], refBytes[2 * W];
        B::clampToBytes(a, vecBytes);
        // One call turns two registers of 16-bit values into bytes, so the loop moves on by 2 *
        // Step.
        for (int k = 0; k < 2 * W; k += 2 * Step) Scalar::clampToBytes(a + k, refBytes + k);
        ASSERT_EQ(0, memcmp(vecBytes, refBytes, sizeof vecBytes)) << "clampToBytes, round " << round;

        ASSERT_EQ(B::horizontalSum(B::multiplyAdd(B::zeroSum(), B::widen(bytes), weights)),
                  Scalar::horizontalSum(Scalar::multiplyAdd(Scalar::zeroSum(), Scalar::widen(bytes), weights)))
            << "dot product, round " << round;

        // Four rows at once, with biases that make the totals wrap.
        typename B::Sum32 vecSums[4];
        // The partial sums are not compared, since a backend may spread them over its lanes as it
        // likes. Only the totals have to agree.
        Scalar::Sum32 refSums[4];
        for (int k = 0; k < 4; ++k) {
            vecSums[k] = B::multiplyAdd(B::zeroSum(), B::widen(bytes), weights);
            refSums[k] = Scalar::multiplyAdd(Scalar::zeroSum(), Scalar::widen(bytes), weights);
        }
        // INT32_MAX wraps when its row adds up to more than zero, and INT32_MIN when its row is
        // negative.
        const int32_t biases[4] = {sums[0], INT32_MAX, INT32_MIN, sums[1]};
        int32_t vecTotals[4], refTotals[4];
        B::horizontalSums4(vecSums, biases, vecTotals);
        Scalar::horizontalSums4(refSums, biases, refTotals);
        ASSERT_EQ(0, memcmp(vecTotals, refTotals, sizeof vecTotals)) << "four sums, round " << round;

        // Column sums: start values that make lanes wrap, added in pieces.
        alignas(64) int32_t start[L], vecSum[L], refSum[L];
        // Every fourth lane starts at INT32_MAX. It is added to itself below and must wrap to -2
        // without carrying into its neighbour.
        for (int i = 0; i < L; ++i) start[i] = i % 4 == 1 ? INT32_MAX : sums[i % 8];
        B::storeSum(vecSum, B::addSums(B::addSums(B::loadSum(start), B::zeroSums()), B::loadSum(start)));
        // The reference leaves out the zeroSums step, so the comparison also shows that adding it
        // changes nothing.
        for (int k = 0; k < L; k += RefL)
            Scalar::storeSum(refSum + k, Scalar::addSums(Scalar::loadSum(start + k), Scalar::loadSum(start + k)));
        ASSERT_EQ(0, memcmp(vecSum, refSum, sizeof vecSum)) << "column sums, round " << round;

        // One input pair times a column pair, with zero pairs mixed in and
        // the weights at their extremes.
        alignas(64) uint8_t sparse[32];
        alignas(64) int16_t column[2 * L];
        // Zeroes whole groups of four bytes in a pattern that changes with the round. In round 5
        // the shifted values are 5, 2, 1, 0 and then zeros, so bytes 0 to 11 are cleared and the
        // later groups kept.
        for (int i = 0; i < 32; ++i) sparse[i] = (round >> (i / 4)) % 3 == 0 ? bytes[i] : 0;
        // Column weights are stored as int16 but hold int8 values, which is why a random value is
        // shifted down by 8.
        for (int i = 0; i < 2 * L; ++i) column[i] = round % 5 == 0 ? int16_t(i % 2 ? 127 : -128) : int16_t(a[i] >> 8);
        ASSERT_EQ(B::nonzeroPairs(sparse), Scalar::nonzeroPairs(sparse)) << "nonzero pairs, round " << round;
        B::storeSum(vecSum, B::multiplyAddPair(B::loadSum(start), B::broadcastPair(sparse + 2), column));
        for (int k = 0; k < L; k += RefL)
            Scalar::storeSum(refSum + k, Scalar::multiplyAddPair(Scalar::loadSum(start + k),
                                                                 Scalar::broadcastPair(sparse + 2), column + 2 * k));
        ASSERT_EQ(0, memcmp(vecSum, refSum, sizeof vecSum)) << "pair multiply-add, round " << round;

        // One quad of inputs times a column quad; every seventh round puts
        // the largest inputs against weights all at one extreme, where a
        // 16-bit intermediate would saturate if it could.
        if constexpr (HasQuads<B>) {
            alignas(64) int8_t quadColumn[4 * L];
            for (int i = 0; i < 4 * L; ++i) quadColumn[i] = int8_t(random.next());
            // Even lanes get weights of -128 and odd lanes 127. Four products then reach 4 * 127 *
            // -128 = -65024, far outside int16.
            if (round % 7 == 0) {
                for (int i = 0; i < 4; ++i) sparse[4 + i] = 127;
                for (int i = 0; i < 4 * L; ++i) quadColumn[i] = (i / 4) % 2 ? 127 : -128;
            }
            ASSERT_EQ(B::nonzeroQuads(sparse), Scalar::nonzeroQuads(sparse)) << "nonzero quads, round " << round;
            B::storeSum(vecSum, B::multiplyAddQuad(B::loadSum(start), B::broadcastQuad(sparse + 4), quadColumn));
            for (int k = 0; k < L; k += RefL)
                Scalar::storeSum(refSum + k, Scalar::multiplyAddQuad(Scalar::loadSum(start + k),
                                                                     Scalar::broadcastQuad(sparse + 4), quadColumn + 4 * k));
            ASSERT_EQ(0, memcmp(vecSum, refSum, sizeof vecSum)) << "quad multiply-add, round " << round;
        }

        alignas(64) uint8_t vecAct[8], refAct[8];
        B::activate(sums, vecAct);
        Scalar::activate(sums, refAct);
        ASSERT_EQ(0, memcmp(vecAct, refAct, 8)) << "activate, round " << round;
    }
}

TEST(Simd, ScalarFollowsTheDefinitionAtTheEdges) {
    alignas(16) int16_t values[16] = {-32768, -1, 0, 1, 126, 127, 128, 32767, 5, 6, 7, 8, 9, 10, 11, 12};
    alignas(16) uint8_t bytes[16];
    Scalar::clampToBytes(values, bytes);
    // Only the first eight results are compared; the other inputs are there because one call
    // converts 16 values.
    const uint8_t expectedBytes[8] = {0, 0, 0, 1, 126, 127, 127, 127};
    EXPECT_EQ(0, memcmp(bytes, expectedBytes, 8));

    alignas(16) int32_t sums[8] = {-1, 63, 64, 127, 127 * 64 - 1, 127 * 64, INT32_MIN, INT32_MAX};
    alignas(16) uint8_t act[8];
    Scalar::activate(sums, act);
    // 127 / 64 is still 1, and negative sums give 0 however large they are.
    const uint8_t expectedAct[8] = {0, 0, 1, 1, 126, 127, 0, 127};
    EXPECT_EQ(0, memcmp(act, expectedAct, 8));

    alignas(16) uint8_t pairs[16] = {0, 0, 1, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9};
    // Bit i stands for bytes 2i and 2i + 1. Pairs 1, 2 and 7 are set, the first two with just one
    // nonzero byte, so either half must be enough.
    EXPECT_EQ(Scalar::nonzeroPairs(pairs), 0b10000110u);
    const int32_t start[4] = {INT32_MAX, 0, 0, 0};
    const int16_t column[8] = {1, 0, 2, 3, -128, -128, 0, 0};
    int32_t pairSums[4];
    Scalar::storeSum(pairSums, Scalar::multiplyAddPair(Scalar::loadSum(start), Scalar::broadcastPair(pairs + 14), column));
    // The input pair is 9, 9. Lane 0 is INT32_MAX + 9, which wraps to INT32_MIN + 8; lane 1 is 9 *
    // 2 + 9 * 3 = 45; lane 2 is 2 * 9 * -128 = -2304.
    const int32_t expectedSums[4] = {INT32_MIN + 8, 45, -2304, 0};  // the first lane wraps
    EXPECT_EQ(0, memcmp(pairSums, expectedSums, sizeof pairSums));

    alignas(32) uint8_t quads[32] = {0, 0, 0, 0, 0, 0, 0, 1, 127, 127, 127, 127};
    // The very last byte alone must set bit 7 of the mask.
    quads[31] = 5;
    EXPECT_EQ(Scalar::nonzeroQuads(quads), 0b10000110u);
    const int8_t quadColumn[16] = {-128, -128, -128, -128, 127, 127, 127, 127, 1, 2, 3, 4, 0, 0, 0, -1};
    int32_t quadSums[4];
    Scalar::storeSum(quadSums, Scalar::multiplyAddQuad(Scalar::loadSum(start), Scalar::broadcastQuad(quads + 8), quadColumn));
    // All four inputs are 127, so each lane adds 127 times the sum of its four weights: -512, 508,
    // 10 and -1.
    const int32_t expectedQuadSums[4] = {INT32_MAX - 4 * 127 * 128, 4 * 127 * 127, 10 * 127, -127};
    EXPECT_EQ(0, memcmp(quadSums, expectedQuadSums, sizeof quadSums));

    // Lane 0 overflows upwards in the addition and lane 1 downwards in the subtraction, so each
    // result is read from its own lane.
    alignas(16) int16_t a[8] = {32767, -32768, 0, 0, 0, 0, 0, 0}, one[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    alignas(16) int16_t out[8];
    Scalar::store(out, Scalar::add(Scalar::load(a), Scalar::load(one)));
    EXPECT_EQ(out[0], -32768);  // wraps, never saturates
    Scalar::store(out, Scalar::sub(Scalar::load(a), Scalar::load(one)));
    EXPECT_EQ(out[1], 32767);
}
