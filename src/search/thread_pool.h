#pragma once
// The worker pool: the search threads and what they share.
//
// Thread 0 is the MainThread; it plans the time, wakes the others, decides
// when to stop and prints the result. The other threads search the same root
// independently and meet only in the transposition table, the node marks and
// the stop flag. The pool also owns the game's records while a search may
// read them, the limits of the current search, the time plan and the
// reduction table (rebuilt for each thread count, read-only during search).
//
// Commands that change search state (launch, resetSearch, rebuild) first wait
// for the main thread to be idle, which implies every thread is idle: the
// main thread waits for the others before it goes idle itself.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/random.h"
#include "position/position.h"
#include "search/limits.h"
#include "search/reporter.h"
#include "search/settings.h"
#include "search/thread.h"
#include "search/time_manager.h"

namespace Brantoxel {

class TranspositionTable;

// The game's records. A deque never moves its elements when it grows, which
// the chain of prior pointers relies on.
using GameStates = std::deque<PlyState>;
using GameStatesPtr = std::unique_ptr<GameStates>;

// Late-move reductions as a product of two log curves, one for the depth and
// one for the move number; scaled up a little with more threads, because
// threads searching the same tree profit from each other's narrower trees.
class ReductionTable {
public:
    void rebuild(size_t threads);
    // In plies.
    int baseReduction(bool improving, Depth depth, int moveNumber) const;

private:
    int entries[256] = {};  // [depth or move number]
};

// Which thread is searching a position near the root right now. A node that
// sees another thread on its own key reduces its moves more. Racy by design:
// a stale mark only changes a reduction.
struct NodeMark {
    std::atomic<const Thread*> thread{nullptr};
    std::atomic<Key> key{0};
};

class WorkerPool {
public:
    static constexpr size_t NativeStackBytes = 8 * 1024 * 1024;
    static constexpr size_t NodeMarkCount = 1024;

    // Starts `threadCount` threads and sizes the table; events go to the
    // reporter (none are reported without one).
    explicit WorkerPool(TranspositionTable& transpositionTable, size_t threadCount = 1,
                        SearchReporter* searchReporter = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Destroys every thread and creates n new ones (0 only destroys), then
    // resets statistics and reallocates the transposition table.
    void rebuild(size_t n);
    void resetStatistics();
    // A new game: clears the table, the statistics and the node budget.
    void resetSearch();

    // "go": the previous search must be over; takes over the game's records
    // when given.
    void launch(const Position& pos, GameStatesPtr states, const SearchLimits& searchLimits,
                const SearchSettings& searchSettings, bool ponderMode);

    // The game's records back from the last "go", once its search is over
    // (null when none were handed over since).
    GameStatesPtr releaseGameStates() {
        waitForSearchToFinish();
        return std::move(gameStates);
    }

    void stop() { stopFlag.store(true); }
    void ponderhit();
    void waitForSearchToFinish();

    uint64_t totalNodes() const;
    uint64_t totalTbHits() const;
    Thread* electBestThread() const;

    MainThread* main() const { return static_cast<MainThread*>(threads.front()); }
    size_t size() const { return threads.size(); }

    int multiPv() const { return settings.multiPv; }

    // The report of thread `th`'s root for an iteration at `depth` searched
    // with the window (alpha, beta).
    IterationReport iterationReport(const Thread& th, Depth depth, Value alpha, Value beta) const;

    void setReporter(SearchReporter& searchReporter) { reporter = &searchReporter; }

    std::vector<Thread*> threads;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> deepenFlag{false};
    SearchLimits limits;
    SearchSettings settings;
    TimeKeeper timeKeeper;
    ReductionTable reductions;
    NodeMark nodeMarks[NodeMarkCount];

    // The strength limiter's picks, seeded from the clock on first use and
    // carried over from one search to the next.
    RandomGenerator& skillRandom();

    TranspositionTable& table;
    SearchReporter* reporter;

private:
    // Waits until the main thread is idle, on behalf of the command loop.
    void waitForIdleMain();

    GameStatesPtr gameStates;
    // The last search runs until "stop" (or MaxPly): "go infinite" or a "go"
    // with no limit.
    bool endsOnlyByStop = false;
    std::optional<RandomGenerator> skillGenerator;
    SilentReporter silentReporter;
};

} // namespace Brantoxel
