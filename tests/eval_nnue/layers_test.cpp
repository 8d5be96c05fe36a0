#include <gtest/gtest.h>

#include <climits>

#include "core/random.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/simd/simd.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;

// The pair-column kernel against a plain wrapping sum, from all-zero to
// fully dense inputs, with extreme weights and biases that make sums wrap.
TEST(Layers, PairColumnsGiveThePlainSums) {
    std::unique_ptr<Network> net = Network::allocate();
    ASSERT_TRUE(net);
    AffineLayer<TransformedDims, HiddenDims>& layer = net->layers->hiddenLayer1;
    RandomGenerator random(9);
    for (int o = 0; o < HiddenDims; ++o) {
        layer.biases[o] = o % 4 == 0 ? INT32_MAX - 100 : o % 4 == 1 ? INT32_MIN + 100 : int32_t(random.next());
        for (int i = 0; i < TransformedDims; ++i)
            layer.weights[o][i] = o % 8 == 2 ? int8_t(i % 2 ? 127 : -128) : int8_t(random.next());
    }
    arrangeColumns(*net->layers);

    for (int zeroPercent : {100, 99, 90, 50, 10, 0}) {
        alignas(64) uint8_t input[TransformedDims];
        for (uint8_t& x : input) x = int(random.next() % 100) < zeroPercent ? 0 : uint8_t(random.next() % 128);
        int32_t expected[HiddenDims];
        for (int o = 0; o < HiddenDims; ++o) {
            uint32_t sum = uint32_t(layer.biases[o]);
            for (int i = 0; i < TransformedDims; ++i) sum += uint32_t(layer.weights[o][i] * input[i]);
            expected[o] = int32_t(sum);
        }
        alignas(64) int32_t scalar[HiddenDims], native[HiddenDims];
        hiddenAffine<Simd::Scalar>(layer, net->layers->hiddenColumns1, input, scalar);
        hiddenAffine<Simd::Native>(layer, net->layers->hiddenColumns1, input, native);
        EXPECT_EQ(0, memcmp(scalar, expected, sizeof expected)) << zeroPercent << "% zeros";
        EXPECT_EQ(0, memcmp(native, expected, sizeof expected)) << zeroPercent << "% zeros";
    }
}
