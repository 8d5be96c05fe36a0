// The first hidden layer alone, 512 inputs to 32 sums, on random weights and
// inputs with a given share of zero activations (the argument, in percent),
// for every network backend of the build. How many clipped inputs are zero
// depends on the network and the position, so the cases run from dense to
// nearly empty.
//   FirstLayer/<backend>/pairs:  pair columns (16-bit weights), skipping zero
//                                input pairs: the SSE2 evaluation's kernel
//   FirstLayer/<backend>/quads:  quad columns (8-bit weights), skipping zero
//                                quads: the kernel from SSE4.1 up
//   FirstLayer/<backend>/rows:   row-by-row dot products, for comparison
// The counter "layers" is layer evaluations per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <tuple>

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

enum Kernel { ByPairs, ByQuads, ByRows };

template <class B, Kernel K>
void firstLayer(benchmark::State& state) {
    LayerInput data(int(state.range(0)));
    const LayerStack& layers = *data.net->layers;
    alignas(64) int32_t sums[HiddenDims];
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.input);
        if constexpr (K == ByPairs)
            hiddenAffineByPairs<B>(layers.hiddenLayer1, layers.hiddenColumns1, data.input, sums);
        else if constexpr (K == ByQuads)
            hiddenAffineByQuads<B>(layers.hiddenLayer1, layers.hiddenColumns1, data.input, sums);
        else
            affine<B>(layers.hiddenLayer1, data.input, sums);
        benchmark::DoNotOptimize(sums);
    }
    state.counters["layers"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

template <class B>
constexpr bool HasQuads = requires { &B::multiplyAddQuad; };

template <class... B>
bool registerBackends(std::tuple<B...>*) {
    auto add = [](const std::string& name, void (*function)(benchmark::State&)) {
        for (int zeros : {0, 10, 20, 50, 90, 99}) benchmark::RegisterBenchmark(name.c_str(), function)->Arg(zeros);
    };
    (add(std::string("FirstLayer/") + B::Name + "/pairs", firstLayer<B, ByPairs>), ...);
    ([&] {
        if constexpr (HasQuads<B>) add(std::string("FirstLayer/") + B::Name + "/quads", firstLayer<B, ByQuads>);
    }(), ...);
    (add(std::string("FirstLayer/") + B::Name + "/rows", firstLayer<B, ByRows>), ...);
    return true;
}

const bool Registered = registerBackends(static_cast<Simd::VectorBackends*>(nullptr));

} // namespace
