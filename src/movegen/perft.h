#pragma once
// Counting move paths ("go perft"). The last ply is counted by the size of
// the legal move list instead of making the moves.

#include <cstdint>

#include "position/position.h"

namespace Brantoxel {

// Number of legal move sequences of exactly `depth` plies; prints nothing.
// The position is left as it was.
uint64_t countMovePaths(Position& pos, int depth);

// Same total, printing "move: count" for each root move in generation order
// under the output lock.
uint64_t perft(Position& pos, int depth);

} // namespace Brantoxel
