// Network evaluations per second, one thread, on a fixed set of positions,
// for every network backend of the build (the evaluation itself uses the
// last, the build's own level) and two networks:
//   dense    random parameters in the engine's format (tests/support's
//            builder), with about half the clipped inputs non-zero and
//            nearly every quad of inputs set: the kernels' worst case;
//            BRANTOXEL_BENCH_NETWORK=<file> puts a network file in its place
//   builtin  the built-in network, the one the engine plays with
// The counter "evals" is evaluations per second.
//   NetworkRefresh/<backend>/<net>    both accumulators rebuilt from the
//                                     board, then the layers
//   NetworkAfterMove/<backend>/<net>  make a move, evaluate (a one-ply update
//                                     from the computed parent, then the
//                                     layers), take it back, for every legal
//                                     move of each position: a search's leaves
//   NetworkMoveOnly                   the same moves without evaluating, to
//                                     subtract from AfterMove
//   NetworkLayersOnly/<backend>/<net> the layers on a computed ply

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "eval/nnue/accumulator.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/network.h"
#include "eval/nnue/simd/simd.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "support/network_builder.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;

namespace {

const char* const BenchPositions[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 b - - 0 25",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 3 40",
};

struct BenchPosition {
    PositionContext context;
    PlyState root;
    std::vector<PlyState> child{1};
    Position pos;
    std::vector<Move> moves;

    explicit BenchPosition(const char* fen) {
        pos.setFromFen(fen, false, &root, &context);
        for (const ScoredMove& sm : LegalMoveList(pos)) moves.push_back(sm.move);
    }
};

std::deque<BenchPosition>& benchPositions() {
    static std::deque<BenchPosition> positions = [] {
        std::deque<BenchPosition> list;
        for (const char* fen : BenchPositions) list.emplace_back(fen);
        return list;
    }();
    return positions;
}

std::unique_ptr<Network> readBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetwork(in);
}

const Network& denseNetwork() {
    static const std::unique_ptr<Network> net = [] {
        if (const char* file = std::getenv("BRANTOXEL_BENCH_NETWORK")) {
            std::ifstream in(file, std::ios::binary);
            std::unique_ptr<Network> loaded = readNetwork(in);
            if (!loaded) std::abort();
            return loaded;
        }
        return readBytes(Testing::makeNetworkFile(1));
    }();
    return *net;
}

template <class B>
int evaluateWith(const Position& pos, const Network& net) {
    updateAccumulator<B>(pos, White, *net.transform);
    updateAccumulator<B>(pos, Black, *net.transform);
    return propagate<B>(pos.state()->accumulator, pos.sideToMove(), *net.layers) / OutputDivisor;
}

void markForRefresh(BenchPosition& p) {
    p.root.accumulator.state[White] = p.root.accumulator.state[Black] = RefreshRequired;
}

template <class B>
void refresh(benchmark::State& state, const Network* net) {
    auto& positions = benchPositions();
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions) {
            markForRefresh(p);
            benchmark::DoNotOptimize(evaluateWith<B>(p.pos, *net));
        }
        evals += int64_t(positions.size());
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

template <class B, bool Evaluate>
void playLeaves(benchmark::State& state, const Network* net) {
    auto& positions = benchPositions();
    for (BenchPosition& p : positions) {  // parents computed with this network
        markForRefresh(p);
        evaluateWith<B>(p.pos, *net);
    }
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions) {
            for (Move m : p.moves) {
                p.pos.doMove(m, p.child[0]);
                if constexpr (Evaluate) benchmark::DoNotOptimize(evaluateWith<B>(p.pos, *net));
                p.pos.undoMove(m);
            }
            evals += int64_t(p.moves.size());
        }
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

template <class B>
void layersOnly(benchmark::State& state, const Network* net) {
    auto& positions = benchPositions();
    for (BenchPosition& p : positions) {
        markForRefresh(p);
        evaluateWith<B>(p.pos, *net);
    }
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions)
            benchmark::DoNotOptimize(propagate<B>(p.pos.state()->accumulator, p.pos.sideToMove(), *net->layers));
        evals += int64_t(positions.size());
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

template <class... B>
bool registerBackends(std::tuple<B...>*) {
    const std::pair<const char*, const Network& (*)()> networks[] = {{"dense", denseNetwork},
                                                                     {"builtin", Testing::builtInNetwork}};
    auto add = [](const std::string& name, auto function, const Network& (*network)()) {
        // The network is built on first use, inside the benchmark.
        benchmark::RegisterBenchmark(name.c_str(), [function, network](benchmark::State& state) {
            function(state, &network());
        })->MinTime(0.5);
    };
    for (const auto& [netName, network] : networks) {
        (add(std::string("NetworkRefresh/") + B::Name + "/" + netName, refresh<B>, network), ...);
        (add(std::string("NetworkAfterMove/") + B::Name + "/" + netName, playLeaves<B, true>, network), ...);
        (add(std::string("NetworkLayersOnly/") + B::Name + "/" + netName, layersOnly<B>, network), ...);
    }
    add("NetworkMoveOnly", playLeaves<Simd::Native, false>, Testing::builtInNetwork);
    return true;
}

const bool Registered = registerBackends(static_cast<Simd::VectorBackends*>(nullptr));

} // namespace
