#pragma once
// What a search reads of the engine's configuration, as plain values. The
// front end copies them when "go" arrives, so a search never looks an option
// up and two pools with different settings can run side by side.

#include <cstdint>
#include <memory>

#include "tablebases/probe.h"

namespace Brantoxel {

namespace Eval::NNUE {
struct Network;
}

// Which side gets the contempt in analysis mode.
enum class AnalysisContempt { Both, Off, White, Black };

struct SearchSettings {
    int multiPv = 1;
    // Kept as read from the option text: a fractional level or Elo makes the
    // limiter round up or down at random in proportion.
    double skillLevel = 20;
    bool limitStrength = false;
    double elo = 1350;

    int contempt = 24;  // centipawns
    AnalysisContempt analysisContempt = AnalysisContempt::Both;
    bool analyseMode = false;

    int64_t moveOverhead = 10;  // ms
    int64_t slowMover = 100;    // percent
    int64_t nodesPerMs = 0;     // 0: real time
    bool ponder = false;

    Tablebases::ProbeSettings tablebases;

    // The network to evaluate with, shared read-only with whoever else uses
    // it; none for the classical evaluation alone. The pool keeps it for as
    // long as the search runs.
    std::shared_ptr<const Eval::NNUE::Network> network;
};

} // namespace Brantoxel
