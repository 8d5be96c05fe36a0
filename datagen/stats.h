#pragma once
// What a set of shards holds: counts, results, scores and material.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/training_data.h"

namespace Brantoxel::Datagen {

struct DataStats {
    static constexpr int ScoreEdges[] = {-2000, -1000, -600, -300, -150, -50, 50, 150, 300, 600, 1000, 2000};
    static constexpr size_t ScoreBins = std::size(ScoreEdges) + 1;

    uint64_t shards = 0, games = 0, positions = 0, unreadable = 0;
    std::array<uint64_t, 3> results{};           // [GameResult]
    std::array<uint64_t, ScoreBins> scores{};    // [bin]: below the first edge, between edges, from the last on
    std::array<uint64_t, 33> pieceCounts{};      // [pieces on the board]
    uint64_t plySum = 0;
    int maxPly = 0;

    void add(const RecordFields& record);
};

// Reads every shard among `paths` (files, or directories searched for
// shard-*.bin); damaged files are counted and named on `problems`.
DataStats collectStats(const std::vector<std::string>& paths, std::vector<std::string>& problems);

std::string statsText(const DataStats& stats);

} // namespace Brantoxel::Datagen
