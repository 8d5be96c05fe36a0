#pragma once
// Counting move paths ("go perft"). The last ply is counted by the size of
// the legal move list instead of making the moves.

#include <atomic>
#include <cstddef>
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

// A count that may have been stopped: `nodes` is the sum of the root moves
// handed to the divide callback, the first `counted` of `rootMoves`.
struct PerftCount {
    uint64_t nodes = 0;
    size_t counted = 0;
    size_t rootMoves = 0;

    bool stopped() const { return counted < rootMoves; }
};

// The same count, handing each root move's count to `divide`. Once `stop`
// is set the count ends within about a thousand move paths; the root move it
// was counting then is not handed over, since its count is incomplete.
PerftCount perft(Position& pos, int depth, const PerftDivide& divide, const std::atomic<bool>& stop);

} // namespace Brantoxel
