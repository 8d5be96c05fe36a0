#pragma once
// The generation run: workers play independent games, each with its own
// searcher, and the writer gathers the finished games in game-number order
// into shards, so that the output depends on the seed and the settings
// alone, not on the number of workers or on timing.
//
// A run directory holds a manifest of the settings that shape the data and
// the shards. Starting again on the same directory continues after the last
// game already stored; a manifest that differs is refused, so one directory
// never mixes data of different settings. A directory takes one run at a
// time: another is refused until the first has ended, its last shard
// written. An interruption (SIGINT, SIGTERM) abandons the games in flight
// and stores every finished game before exit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selfplay/openings.h"
#include "datagen/self_play.h"

namespace Brantoxel::Datagen {

struct RunSettings {
    std::string outDir;
    uint64_t seed = 1;
    size_t threads = 1;
    size_t hashMegabytes = 16;
    uint64_t gamesPerShard = 1000;
    std::optional<uint64_t> targetPositions;
    std::optional<uint64_t> targetGames;
    // The network every search evaluates with, shared by the workers; none
    // for the classical evaluation.
    std::shared_ptr<const Eval::NNUE::Network> network;
    std::string evalDescription = "classical";  // for the manifest
    std::string syzygyPath;                      // for the manifest
    std::string bookPath;                        // for the manifest
    SelfPlay::OpeningSettings openings;
    GameSettings games;
    bool quiet = false;  // no progress lines
};

// The manifest text: every setting that changes the data, one per line.
std::string manifestText(const RunSettings& settings);

struct RunSummary {
    uint64_t games = 0;      // stored in the directory at the end
    uint64_t positions = 0;  // likewise
    bool interrupted = false;
};

// Runs until the target is reached or a signal arrives; null (with a reason)
// when the directory cannot be used.
std::optional<RunSummary> runGenerator(const RunSettings& settings, std::string& error);

// Where data goes by default: $XDG_DATA_HOME/brantoxel/data, else
// ~/.local/share/brantoxel/data.
std::string defaultDataDirectory();

// Balanced openings only, as FEN lines, game numbers 0 .. count - 1.
std::vector<std::string> makeOpenings(const RunSettings& settings, uint64_t count);

} // namespace Brantoxel::Datagen
