#pragma once
// One silent engine for one game at a time: its own hash table and a
// one-thread pool whose reporter keeps only the final score and move.

#include <cstdint>
#include <memory>

#include "search/limits.h"
#include "search/reporter.h"
#include "search/settings.h"
#include "search/thread_pool.h"
#include "tt/tt.h"

namespace Brantoxel::SelfPlay {

struct SearchOutcome {
    Move best = MoveNone;
    Value score = 0;  // for the side to move
};

// Keeps what a protocol front end would have shown last.
class OutcomeReporter final : public SearchReporter {
public:
    void iteration(const IterationReport& report) override;
    void noMoves(Value value) override { outcome.score = value; }
    void bestMove(Move best, Move, bool) override { outcome.best = best; }

    SearchOutcome outcome;
};

// How each move is searched: a node budget, or a depth when nodes is 0.
struct SearchBudget {
    int64_t nodes = 5000;
    int depth = 0;
};

class Searcher {
public:
    // Evaluates with `network`, shared read-only with other searchers; none
    // for the classical evaluation.
    explicit Searcher(size_t hashMegabytes, std::shared_ptr<const Eval::NNUE::Network> network = nullptr);

    // Forgets the previous game: table, histories.
    void newGame() { pool.resetSearch(); }

    // Searches the last position of the game; the records go to the pool
    // and come back.
    SearchOutcome search(const Position& pos, GameStatesPtr& states, const SearchBudget& budget);

    // Stops a search in progress from another thread.
    void stop() { pool.stop(); }

private:
    TranspositionTable table;
    OutcomeReporter reporter;
    WorkerPool pool;
    SearchSettings settings;
};

} // namespace Brantoxel::SelfPlay
