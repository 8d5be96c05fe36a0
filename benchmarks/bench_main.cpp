/*
 * Calls the engine's table setup before any benchmark runs and returns 1 for unrecognised
 * arguments.
 */
#include <benchmark/benchmark.h>

#include "eval/init.h"

int main(int argc, char** argv) {
    Brantoxel::initTables();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
