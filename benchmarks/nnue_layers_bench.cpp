// The first hidden layer alone, 512 inputs to 32 sums, on random weights and
// inputs with a given share of zero activations (the argument, in percent).
// The built-in network feeds almost nothing but zeros; a trained one feeds a
// mix, so the dense cases show what the kernels cost there.
//   FirstLayerByPairs:  the evaluation's kernel: pair columns, skipping zero
//                       input pairs.
//   FirstLayerByRows:   row-by-row dot products, for comparison.
// The counter "layers" is layer evaluations per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/random.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/network.h"
#include "eval/nnue/simd/simd.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;

namespace {

struct LayerInput {
    std::unique_ptr<Network> net = Network::allocate();
    alignas(64) uint8_t input[TransformedDims];

    explicit LayerInput(int zeroPercent) {
        RandomGenerator random(5);
        AffineLayer<TransformedDims, HiddenDims>& layer = net->layers->hiddenLayer1;
        for (int o = 0; o < HiddenDims; ++o) {
            layer.biases[o] = int32_t(random.next() % 2000) - 1000;
            for (int i = 0; i < TransformedDims; ++i) layer.weights[o][i] = int8_t(random.next());
        }
        arrangeColumns(*net->layers);
        for (uint8_t& x : input) x = int(random.next() % 100) < zeroPercent ? 0 : uint8_t(1 + random.next() % 127);
    }
};

enum Kernel { ByPairs, ByRows };

template <Kernel K>
void firstLayer(benchmark::State& state) {
    LayerInput data(int(state.range(0)));
    const LayerStack& layers = *data.net->layers;
    alignas(64) int32_t sums[HiddenDims];
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.input);
        if constexpr (K == ByPairs)
            hiddenAffine<Simd::Native>(layers.hiddenLayer1, layers.hiddenColumns1, data.input, sums);
        else
            affine<Simd::Native>(layers.hiddenLayer1, data.input, sums);
        benchmark::DoNotOptimize(sums);
    }
    state.counters["layers"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void FirstLayerByPairs(benchmark::State& state) { firstLayer<ByPairs>(state); }
void FirstLayerByRows(benchmark::State& state) { firstLayer<ByRows>(state); }

} // namespace

BENCHMARK(FirstLayerByPairs)->Arg(0)->Arg(10)->Arg(20)->Arg(50)->Arg(90)->Arg(99);
BENCHMARK(FirstLayerByRows)->Arg(0)->Arg(10)->Arg(20)->Arg(50)->Arg(90)->Arg(99);
