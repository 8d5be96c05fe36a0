// Clearing a 1024 MB transposition table with one and with four clearing
// threads. The table is allocated and touched once before timing, so the
// figures are the zeroing itself, not the first-touch page faults.

#include <benchmark/benchmark.h>

#include <string>

#include "tt/tt.h"

using namespace Brantoxel;

namespace {

void ClearHash1024(benchmark::State& state) {
    TranspositionTable table(1024);
    table.setClearThreads(size_t(state.range(0)));
    table.reallocate();
    for (auto _ : state) {
        table.clear();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table.bucketCount() * sizeof(HashBucket)));
}

} // namespace

BENCHMARK(ClearHash1024)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
