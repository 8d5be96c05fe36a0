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
    // never. Nor does a depth that the iterations, which stop before MaxPly
    // anyway, never get past (an overlong "go depth" number reads as the
    // largest int), nor a mate goal below zero, which no score meets: a GUI
    // must stop such searches as it stops "go infinite".
    bool endsByItself() const {
        return (depth && depth < MaxPly - 1) || nodes || moveTime || mate > 0 || perftDepth || useTimeManagement();
    }
};

} // namespace Brantoxel
