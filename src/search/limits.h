#pragma once
// What "go" asked for. All fields start at 0 or empty; clock limits are in
// use when either side's time is non-zero.

#include <cstdint>
#include <vector>

#include "core/types.h"

namespace Brantoxel {

struct SearchLimits {
    int64_t time[ColorCount] = {};       // [colour] ms left
    int64_t increment[ColorCount] = {};  // [colour] ms per move
    int movesToGo = 0;
    int depth = 0;
    int64_t nodes = 0;
    int64_t moveTime = 0;
    int mate = 0;
    int perftDepth = 0;
    bool infinite = false;
    int64_t startTime = 0;
    std::vector<Move> searchMoves;
    int64_t nodesPerMs = 0;  // nodes-as-time rate; 0 = off

    bool useTimeManagement() const { return time[White] || time[Black]; }
    // A search with none of these runs until MaxPly, which in practice is
    // never.
    bool endsByItself() const { return depth || nodes || moveTime || mate || perftDepth || useTimeManagement(); }
};

} // namespace Brantoxel
