#pragma once
// How a search tells its caller what happened. The pool holds a reporter
// given by whoever created it; the protocol front end turns the events into
// text, a tool may keep only what it needs, and SilentReporter drops all.
//
// Events come from the main search thread (perft runs there too) while the
// caller's own thread may be doing something else, so a reporter that writes
// shared state must guard it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {

struct PerftCount;
struct RootEntry;

// One iteration's (or one aspiration re-search's) view of the root, enough to
// write the report lines.
struct IterationReport {
    const std::vector<RootEntry>* entries = nullptr;  // best first
    size_t lines = 1;        // principal variations to report
    size_t pvIndex = 0;      // the line searched with this window
    Depth depth = 0;
    Value alpha = 0, beta = 0;
    uint64_t elapsedMs = 1;  // never 0
    uint64_t nodes = 0;
    uint64_t tbHits = 0;
    int hashfullPermille = -1;  // -1 when not measured
    bool rootInTablebase = false;
    bool chess960 = false;
    int gamePly = 0;
};

class SearchReporter {
public:
    virtual ~SearchReporter() = default;

    virtual void iteration(const IterationReport&) {}
    virtual void currentMove(Depth, Move, int /*number*/, bool /*chess960*/) {}
    // The root has no legal move: the game is over with this score.
    virtual void noMoves(Value) {}
    // MoveNone as ponder when there is none.
    virtual void bestMove(Move, Move /*ponder*/, bool /*chess960*/) {}
    virtual void perftMove(Move, uint64_t, bool /*chess960*/) {}
    // The end of a count, finished or stopped.
    virtual void perftTotal(const PerftCount&) {}
};

class SilentReporter final : public SearchReporter {};

} // namespace Brantoxel
