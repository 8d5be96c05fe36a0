// Search speed: nodes per second over a fixed position set, with the
// classical evaluation and with the network, on one and on four threads.
// Each position is searched for a fixed time from an empty table; the
// search's own report lines are discarded.

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "core/platform.h"
#include "eval/nnue/network.h"
#include "search/thread_pool.h"
#include "tt/tt.h"

using namespace Brantoxel;

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "r1bq1rk1/pp2bppp/2n2n2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
    "6k1/5pp1/p3p2p/3bP3/1p1P4/1P3N1P/5PP1/2R3K1 b - - 0 30",
};

// state.range(0): threads; state.range(1): 1 with the network.
void SearchNps(benchmark::State& state) {
    Eval::NNUE::NetworkSelection network;
    network.select(state.range(1) != 0, Eval::NNUE::DefaultNetworkName);
    TranspositionTable table(64);
    WorkerPool pool(table, size_t(state.range(0)));
    SearchSettings settings;
    settings.network = network.inUse();

    uint64_t nodes = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (const char* fen : Positions) {
            pool.resetSearch();
            GameStatesPtr states = std::make_unique<GameStates>(1);
            Position pos;
            pos.setFromFen(fen, false, &states->back(), &pool.main()->positionContext);
            SearchLimits limits;
            limits.moveTime = 1000;
            auto start = std::chrono::steady_clock::now();
            limits.startTime = Platform::nowMs();
            pool.launch(pos, std::move(states), limits, settings, false);
            pool.waitForSearchToFinish();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            nodes += pool.totalNodes();
        }
    }
    state.counters["nps"] = double(nodes) / seconds;
}

} // namespace

BENCHMARK(SearchNps)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"threads", "nnue"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
