#pragma once
// The time plan of one move.
//
// planTime turns the clock of a "go" into a soft budget (scaled by the main
// thread's iteration control) and a hard one (checked by the limit poll). In
// nodes-as-time mode every millisecond counts as `nodesPerMs` nodes: the clock
// becomes a node allowance that carries surpluses and overdrafts from move to
// move until a new game resets it. All fields are written by the main thread
// (or by resetSearch while no search runs).

#include <cstddef>
#include <cstdint>

#include "core/types.h"
#include "search/limits.h"

namespace Brantoxel {

class WorkerPool;

struct TimeSettings {
    int64_t moveOverhead = 10;  // ms
    int64_t slowMover = 100;    // percent
    int64_t nodesPerMs = 0;     // "nodestime"; 0 = real time
    bool ponder = false;
    size_t threads = 1;
};

class TimeKeeper {
public:
    // Without a pool, nodes-as-time elapsed counts stay at 0 (tests).
    explicit TimeKeeper(const WorkerPool* owner = nullptr) : pool(owner) {}

    // May rewrite the limits' own clock fields in nodes-as-time mode.
    void planTime(SearchLimits& limits, const TimeSettings& settings, Color us, int ply);

    // Milliseconds (or nodes) since the search started.
    int64_t elapsedMs() const;

    // End of a nodes-as-time search: carry the surplus into the next move.
    void settleNodeBudget(const SearchLimits& limits, Color us);
    void resetNodeBudget() { nodeBudget = 0; }

    int64_t softBudget = 0;  // ms or nodes
    int64_t hardBudget = 0;  // ms or nodes
    int64_t clockStart = 0;
    int64_t nodeBudget = 0;  // nodes; 0 = not yet initialised
    int64_t nodesPerMs = 0;
    int tempo = 0;           // network tempo bonus for this search

private:
    const WorkerPool* pool;
};

// The evaluation's tempo bonus for a search with this soft budget.
int networkTempoFor(const SearchLimits& limits, int64_t softBudget, size_t threads);

} // namespace Brantoxel
