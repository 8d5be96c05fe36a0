#pragma once
// "genfens N seed S book <None|FILE> [options]": N balanced openings, one
// "info string genfens <FEN>" line each, as a distributed tester (OpenBench)
// asks an engine for the openings of a data-generation workload. They are
// the data generator's openings: numbers 0, 1, ... of the seed, each a few
// random plies from the start position (a Chess960 one, or a line of FILE)
// kept when a short silent search scores it within the margin. The same
// command, network and options give the same lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "selfplay/openings.h"

namespace Brantoxel {

// The check searches' own hash table: fixed, so that the openings depend on
// the command alone and not on the "Hash" option.
constexpr size_t GenfensHashMegabytes = 16;

struct GenfensCommand {
    uint64_t count = 0;
    uint64_t seed = 1;
    std::string bookPath;  // empty for "None"
    // random-plies, margin and opening-nodes, as the data generator's
    // flags of those names, and the word chess960 (as UCI_Chess960 does).
    SelfPlay::OpeningSettings openings;
};

// Reads the words after "genfens"; null, with the reason, when they do not
// make a command.
std::optional<GenfensCommand> parseGenfens(std::istringstream& words, std::string& error);

// Makes the openings in order and hands each to `emit` as soon as it is
// found. False when one number found no opening in its attempts: the inputs
// cannot give balanced openings, and the rest would fail alike.
bool generateOpenings(const GenfensCommand& command, std::shared_ptr<const Eval::NNUE::Network> network,
                      const std::function<void(const std::string&)>& emit);

} // namespace Brantoxel
