#pragma once
// The search's progress report: one "info" line per principal variation.

#include <string>

#include "core/score.h"
#include "core/types.h"
#include "position/position.h"

namespace Brantoxel {

// The lines (separated, not terminated, by "\n") for every principal
// variation of the thread that owns `pos`, for an iteration at `depth` whose
// window was (alpha, beta).
std::string pvReport(const Position& pos, Depth depth, Value alpha, Value beta);

} // namespace Brantoxel
