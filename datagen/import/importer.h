#pragma once
// PGN games into a data directory of shards the trainer reads like the data
// generator's own. Each shard has a list of the identities of its games
// beside it, so a later import over the same files adds none of them again.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datagen/import/game_import.h"

namespace Brantoxel::Datagen {

struct ImportSettings {
    std::string outDir;
    uint64_t gamesPerShard = 1000;
};

struct ImportSummary {
    uint64_t gamesRead = 0;
    uint64_t imported = 0;
    uint64_t positions = 0;
    std::array<uint64_t, size_t(SkipReason::Count)> skipped{};
    std::vector<std::string> unreadable;  // "<source>: <why>"
};

// Null with the reason when the directory cannot take the data (self-play
// data in it, a shard that cannot be written). Games that cannot be read
// are only counted.
std::optional<ImportSummary> runImport(const ImportSettings& settings, const std::vector<std::string>& inputs,
                                       std::string& error);

// A few lines: games read, imported, skipped by reason, positions written.
std::string summaryText(const ImportSummary& summary);

} // namespace Brantoxel::Datagen
