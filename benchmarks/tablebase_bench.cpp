// Win/draw/loss probes per second, one thread, over the repository's
// tablebase vectors. Warm: a first pass maps every table and touches the
// pages the probes read, as a search does after its first few probes. Each
// probe includes its capture resolution, as in the search. The counter
// "probes" is probes per second.

#include <benchmark/benchmark.h>

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

using namespace Brantoxel;

namespace {

const std::string TableDir = std::string(BRANTOXEL_TEST_DATA) + "/syzygy";

std::vector<std::string> vectorFens() {
    std::vector<std::string> fens;
    std::ifstream in(TableDir + "/vectors.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) fens.push_back(line.substr(0, line.find('\t')));
    return fens;
}

void WdlProbe(benchmark::State& state) {
    Tablebases::loadTablebases(TableDir);
    auto owner = std::make_unique<PositionContext>();
    std::vector<std::string> fens = vectorFens();
    std::deque<PlyState> records(fens.size());
    std::vector<Position> positions(fens.size());
    for (size_t i = 0; i < fens.size(); ++i) positions[i].setFromFen(fens[i], false, &records[i], owner.get());

    Tablebases::ProbeOutcome outcome;
    for (Position& pos : positions) Tablebases::queryWdl(pos, outcome);

    int64_t probes = 0;
    for (auto _ : state) {
        for (Position& pos : positions) benchmark::DoNotOptimize(Tablebases::queryWdl(pos, outcome));
        probes += int64_t(positions.size());
    }
    state.counters["probes"] = benchmark::Counter(double(probes), benchmark::Counter::kIsRate);
}
BENCHMARK(WdlProbe)->Unit(benchmark::kMillisecond);

} // namespace
