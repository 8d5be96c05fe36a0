#pragma once
// Counting move paths ("go perft"). The last ply is counted by the size of
// the legal move list instead of making the moves.

#include <cstdint>

#include "position/position.h"

namespace Brantoxel {

// Each ply of the count keeps a move list and a record on the stack of the
// thread that runs it, and the first line of moves goes all the way down, so a
// deeper request would overflow a search thread's stack long before it could
// ever finish.
constexpr int MaxPerftDepth = MaxPly;

// Number of legal move sequences of exactly `depth` plies; prints nothing.
// The position is left as it was.
uint64_t countMovePaths(Position& pos, int depth);

// Same total, printing "move: count" for each root move in generation order
// under the output lock.
uint64_t perft(Position& pos, int depth);

} // namespace Brantoxel
