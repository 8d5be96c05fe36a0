#pragma once
// A yardstick for networks: the positions of held-out games scored again by
// a much deeper search. Networks trained on labels of different depths (or
// on data of different generations) can only be compared on labels none of
// them was trained on and all of them fall short of; a fixed file of these,
// kept for a whole run of generations, is that.
//
// The games are chosen by the trainer's own split (heldOutGame), so a
// yardstick made from a data directory holds no position any network trained
// on that directory has seen. Every position is searched from a cleared
// table on one thread, so the output depends on the inputs and the settings
// alone, not on the number of workers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selfplay/searcher.h"

namespace Brantoxel::Datagen {

struct RescoreSettings {
    std::vector<std::string> inputs;  // shard files or data directories
    std::string outPath;              // one shard file
    double heldOut = 0.02;            // the trainer's --validation
    double sample = 1.0;              // share of the held-out positions kept
    uint64_t seed = 1;                // which positions the sample keeps
    uint64_t limit = 0;               // at most this many positions (0: all)
    size_t threads = 1;
    size_t hashMegabytes = 16;
    bool chess960 = false;
    SelfPlay::SearchBudget budget{100000, 0};
    std::shared_ptr<const Eval::NNUE::Network> network;  // none: classical
    bool quiet = false;
};

struct RescoreSummary {
    uint64_t positions = 0;
    uint64_t heldOutPositions = 0;  // before sampling
};

// Null with the reason when an input cannot be read or the output written.
std::optional<RescoreSummary> runRescore(const RescoreSettings& settings, std::string& error);

} // namespace Brantoxel::Datagen
