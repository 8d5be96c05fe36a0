// Leaf nodes per second of move-path counting, one thread. The counter
// "nodes" is the leaf count per second.

#include <benchmark/benchmark.h>

#include "movegen/perft.h"
#include "position/position.h"

using namespace Brantoxel;

namespace {

// The position is set up once and counted again in each iteration, so countMovePaths has to leave
// it as it found it. root and context must live as long as pos is used.
void perftFrom(benchmark::State& state, const char* fen, int depth) {
    PositionContext context;
    PlyState root;
    Position pos;
    pos.setFromFen(fen, false, &root, &context);
    uint64_t leaves = 0;
    for (auto _ : state) {
        uint64_t n = countMovePaths(pos, depth);
        benchmark::DoNotOptimize(n);
        leaves += n;
    }
    state.counters["nodes"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

// The start position has 119,060,324 leaves at depth 6, so an iteration of 2 seconds would report
// about 59.5 million nodes per second.
void PerftStartDepth6(benchmark::State& state) { perftFrom(state, StartFen, 6); }

void PerftSecondStandardLineDepth5(benchmark::State& state) {
    perftFrom(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
}

} // namespace

BENCHMARK(PerftStartDepth6)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PerftSecondStandardLineDepth5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
