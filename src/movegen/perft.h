#pragma once
// Counting move paths ("go perft"). The last ply is counted by the size of
// the legal move list instead of making the moves.

#include <cstdint>
#include <functional>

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

// Each root move's count, in generation order, as it is known.
using PerftDivide = std::function<void(Move, uint64_t)>;

// Same total, handing each root move's count to `divide`.
uint64_t perft(Position& pos, int depth, const PerftDivide& divide);

} // namespace Brantoxel
