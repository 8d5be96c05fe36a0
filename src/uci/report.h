#pragma once
// The search's events as protocol text: one "info" line per principal
// variation, the current move, the final score of a finished game, the best
// move and the perft lines.

#include <string>

#include "search/reporter.h"

namespace Brantoxel {

// The lines (separated, not terminated, by "\n") for every principal
// variation of the report; `showWdl` adds the win/draw/loss estimate.
std::string pvReport(const IterationReport& report, bool showWdl);

// Writes every event to standard output under the output lock.
class UciReporter final : public SearchReporter {
public:
    void iteration(const IterationReport& report) override;
    void currentMove(Depth depth, Move move, int number, bool chess960) override;
    void noMoves(Value value) override;
    void bestMove(Move best, Move ponder, bool chess960) override;
    void perftMove(Move move, uint64_t count, bool chess960) override;
    void perftTotal(const PerftCount& count) override;

    // "UCI_ShowWDL" as it was when the search started.
    bool showWdl = false;
};

} // namespace Brantoxel
