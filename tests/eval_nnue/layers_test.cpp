/*
 * Runs the network's layer code on each backend and compares it with plain loops written out here.
 * For the hidden layers, random and extreme weights are filled in, rearranged into columns, and
 * multiplied with inputs of varying sparsity; the column kernels must then give the same 32-bit
 * sums as plainSums, bit for bit. For the input transform, accumulator values are clamped to bytes
 * and the order of the two perspectives is checked.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/random.h"
#include "eval/nnue/layers.h"
#include "support/backends.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;
using namespace Brantoxel::Testing;

namespace {

// Random weights, with rows at the extremes where a saturating shortcut
// would show (every input at 127 against weights all -128 or all 127), and
// biases that make the sums wrap.
template <int Inputs, int Outputs>
void fillLayer(AffineLayer<Inputs, Outputs>& layer, RandomGenerator& random) {
    // Bias patterns repeat every 4 rows and weight patterns every 8, so they meet in fixed
    // combinations. Row 4 joins INT32_MAX - 100 with random weights and wraps once its products
    // add up to more than 100; row 3 joins a random bias with weights that are all -128.
    for (int o = 0; o < Outputs; ++o) {
        layer.biases[o] = o % 4 == 0 ? INT32_MAX - 100 : o % 4 == 1 ? INT32_MIN + 100 : int32_t(random.next());
        for (int i = 0; i < Inputs; ++i)
            layer.weights[o][i] = o % 8 == 2 ? int8_t(i % 2 ? 127 : -128)
                                : o % 8 == 3 ? int8_t(-128)
                                : o % 8 == 5 ? int8_t(127)
                                             : int8_t(random.next());
    }
}

template <int Inputs, int Outputs>
void plainSums(const AffineLayer<Inputs, Outputs>& layer, const uint8_t* input, int32_t* out) {
    for (int o = 0; o < Outputs; ++o) {
        // Summing in uint32_t makes overflow wrap, where a signed sum would be undefined
        // behaviour. The kernels are held to the same wrapped result.
        uint32_t sum = uint32_t(layer.biases[o]);
        for (int i = 0; i < Inputs; ++i) sum += uint32_t(layer.weights[o][i] * input[i]);
        out[o] = int32_t(sum);
    }
}

// From all-zero to fully dense inputs, a quarter of the set ones at 127.
void fillInputs(uint8_t* input, int count, int zeroPercent, RandomGenerator& random) {
    // At 100 percent every input is 0. At 0 percent no zero is forced, though the last branch can
    // still draw one. Values stay within 0 to 127, the range transformInputs delivers.
    for (int i = 0; i < count; ++i)
        input[i] = int(random.next() % 100) < zeroPercent ? 0
                 : random.next() % 4 == 0                 ? 127
                                                          : uint8_t(random.next() % 128);
}

template <class B>
class LayersBackend : public testing::Test {};
TYPED_TEST_SUITE(LayersBackend, AllBackendTypes, BackendName);

template <class B, int Inputs, int Outputs>
void expectColumnFormsGiveThePlainSums(const AffineLayer<Inputs, Outputs>& layer,
                                       const HiddenColumns<Inputs, Outputs>& columns, RandomGenerator& random) {
    // Sparse and dense inputs are both needed, since a kernel that skips zero groups does very
    // different work at 99 percent zeros than at none.
    for (int zeroPercent : {100, 99, 90, 50, 10, 0}) {
        for (int trial = 0; trial < 20; ++trial) {
            alignas(64) uint8_t input[Inputs];
            fillInputs(input, Inputs, zeroPercent, random);
            int32_t expected[Outputs];
            plainSums(layer, input, expected);
            alignas(64) int32_t byPairs[Outputs], chosen[Outputs];
            hiddenAffineByPairs<B>(layer, columns, input, byPairs);
            hiddenAffine<B>(layer, columns, input, chosen);
            ASSERT_EQ(0, memcmp(byPairs, expected, sizeof expected)) << Inputs << " inputs, " << zeroPercent << "% zeros";
            ASSERT_EQ(0, memcmp(chosen, expected, sizeof expected)) << Inputs << " inputs, " << zeroPercent << "% zeros";
            // Compiled only for backends with quad operations; the others could not instantiate
            // hiddenAffineByQuads.
            if constexpr (HasQuads<B>) {
                alignas(64) int32_t byQuads[Outputs];
                hiddenAffineByQuads<B>(layer, columns, input, byQuads);
                ASSERT_EQ(0, memcmp(byQuads, expected, sizeof expected))
                    << Inputs << " inputs, " << zeroPercent << "% zeros";
            }
        }
    }
}

} // namespace

TYPED_TEST(LayersBackend, ColumnFormsGiveThePlainSums) {
    std::unique_ptr<Network> net = Network::allocate();
    ASSERT_TRUE(net);
    RandomGenerator random(9);
    fillLayer(net->layers->hiddenLayer1, random);
    fillLayer(net->layers->hiddenLayer2, random);
    // Must come after both layers are filled: the kernels read the columns, while the expected
    // sums come from the row weights.
    arrangeColumns(*net->layers);
    expectColumnFormsGiveThePlainSums<TypeParam>(net->layers->hiddenLayer1, net->layers->hiddenColumns1, random);
    expectColumnFormsGiveThePlainSums<TypeParam>(net->layers->hiddenLayer2, net->layers->hiddenColumns2, random);
}

// The clipped transform of both perspectives, side to move first, against
// the definition, on sums spread over all of int16.
TYPED_TEST(LayersBackend, TransformClampsAndPutsTheMoverFirst) {
    RandomGenerator random(10);
    FeatureAccumulator acc;
    for (int round = 0; round < 50; ++round) {
        for (Color c : {White, Black})
            for (int j = 0; j < HalfDims; ++j) {
                uint64_t r = random.next();
                // Odd rounds use the full int16 range. Even rounds stay within -100 to 199, so
                // that many values fall inside 0 to 127 or close to its edges instead of nearly
                // all being clamped.
                acc.values[c][j] = round % 2 ? int16_t(r) : int16_t(int(r % 300) - 100);
            }
        for (Color us : {White, Black}) {
            alignas(64) uint8_t out[TransformedDims];
            transformInputs<TypeParam>(acc, us, out);
            for (int j = 0; j < TransformedDims; ++j) {
                // The first half of the output comes from the side to move and the second from its
                // opponent, so input HalfDims is value 0 of the other perspective.
                int value = j < HalfDims ? acc.values[us][j] : acc.values[~us][j - HalfDims];
                ASSERT_EQ(out[j], std::clamp(value, 0, 127)) << "input " << j << ", round " << round;
            }
        }
    }
}
