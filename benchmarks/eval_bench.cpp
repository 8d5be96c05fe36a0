// Static evaluations per second, one thread, over a fixed mix of opening,
// middlegame and endgame positions. The material and pawn caches are warm
// after the first pass, as they mostly are inside a search. The counter
// "evals" is evaluations per second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "eval/context.h"
#include "eval/evaluate.h"
#include "eval/nnue/network.h"
#include "position/position.h"

using namespace Brantoxel;

namespace {

constexpr const char* Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
    "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 13",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "1q2k3/p4p2/8/8/8/8/P4PP1/4K2Q w - - 0 1",
    "6k1/5pp1/7p/8/8/2r5/5PPP/1R4K1 b - - 0 1",
    "8/pp3pk1/2p3p1/3p3p/3P3P/2P3P1/PP3PK1/8 w - - 0 30",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/2k5/8/8/1PP5/8/7K/6r1 b - - 0 45",
    "2b1k3/p7/8/8/8/8/5PPP/4KB2 w - - 0 1",
};

struct PositionSet {
    PositionSet() : context(std::make_unique<Eval::EvalContext>()) {
        context->nodeCount = &nodes;
        for (const char* fen : Positions) {
            records.push_back(std::make_unique<PlyState>());
            positions.emplace_back();
            positions.back().setFromFen(fen, false, records.back().get(), nullptr);
        }
    }
    std::unique_ptr<Eval::EvalContext> context;
    std::atomic<uint64_t> nodes{0};
    std::vector<std::unique_ptr<PlyState>> records;
    std::vector<Position> positions;
};

template <Value (*Evaluate)(const Position&, Eval::EvalContext&)>
void evaluateAll(benchmark::State& state, bool network) {
    Eval::NNUE::NetworkSelection selection;
    selection.select(network, Eval::NNUE::DefaultNetworkName);
    PositionSet set;
    set.context->network = selection.inUse().get();
    uint64_t evaluations = 0;
    for (auto _ : state) {
        for (const Position& pos : set.positions) {
            // Vary the node counter as a search would, so the entry's
            // sampling takes both of its branches.
            set.nodes.store(set.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            benchmark::DoNotOptimize(Evaluate(pos, *set.context));
        }
        evaluations += set.positions.size();
    }
    state.counters["evals"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
}

void ClassicalEvaluate(benchmark::State& state) { evaluateAll<Eval::classicalEvaluate>(state, false); }
void StaticEvaluateClassical(benchmark::State& state) { evaluateAll<Eval::staticEvaluate>(state, false); }
void StaticEvaluateHybrid(benchmark::State& state) { evaluateAll<Eval::staticEvaluate>(state, true); }

} // namespace

BENCHMARK(ClassicalEvaluate)->MinTime(1.0);
BENCHMARK(StaticEvaluateClassical)->MinTime(1.0);
BENCHMARK(StaticEvaluateHybrid)->MinTime(1.0);
