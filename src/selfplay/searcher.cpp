#include "selfplay/searcher.h"

#include "core/platform.h"

namespace Brantoxel::SelfPlay {

void OutcomeReporter::iteration(const IterationReport& report) {
    // The first line's score as a report line shows it: the current
    // iteration's when that line was searched, else the previous one's.
    const RootEntry& entry = (*report.entries)[0];
    Value v = entry.currentScore != -InfiniteValue ? entry.currentScore : entry.priorScore;
    if (v != -InfiniteValue) outcome.score = v;
}

Searcher::Searcher(size_t hashMegabytes, std::shared_ptr<const Eval::NNUE::Network> network)
    : table(hashMegabytes), pool(table, 1, &reporter) {
    // Contempt would tilt every label toward the side to move.
    settings.contempt = 0;
    settings.network = std::move(network);
}

SearchOutcome Searcher::search(const Position& pos, GameStatesPtr& states, const SearchBudget& budget) {
    SearchLimits limits;
    limits.nodes = budget.nodes;
    limits.depth = budget.nodes ? 0 : budget.depth;
    limits.startTime = Platform::nowMs();
    reporter.outcome = {};
    pool.launch(pos, std::move(states), limits, settings, false);
    states = pool.releaseGameStates();
    return reporter.outcome;
}

} // namespace Brantoxel::SelfPlay
