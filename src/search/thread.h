#pragma once
// A search thread's own state. Everything a search mutates lives here so that
// threads never share writable data except through the transposition table,
// the node marks and the pool's flags.
//
// Each Thread runs one native thread (8 MiB stack) that sleeps in idleLoop
// between searches. `busy` and `exitRequested` are only touched under `lock`;
// `wake` signals every change of `busy`. Counters have a single writer (the
// owning thread) and are read or reset by the main thread while it runs, so
// they are atomics written with a relaxed load-plus-store. Root entries, the
// root position and the statistics tables are private to the thread.
//
// The thread owns what its positions and evaluations need (the node counter
// and prefetch targets of move making, the evaluation caches, contempt,
// tempo and network) and hands it to them explicitly: the root position gets
// positionContext, every evaluation evalContext.
//
// Threads are created on the heap by the WorkerPool; the history tables
// (about 8 MiB) sit behind a pointer of their own.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/platform.h"
#include "core/score.h"
#include "core/types.h"
#include "eval/context.h"
#include "movegen/history.h"
#include "position/position.h"
#include "tablebases/probe.h"

namespace Brantoxel {

class WorkerPool;
class TranspositionTable;

// One legal root move with what the search learned about it.
struct RootEntry {
    explicit RootEntry(Move m) : line{m} {}

    Value currentScore = -InfiniteValue;
    Value priorScore = -InfiniteValue;
    int depthReached = 0;  // selective depth of its line
    int tbOrder = 0;
    Value tbValue = 0;
    std::vector<Move> line;  // starts with the root move

    Move move() const { return line[0]; }
    bool operator==(Move m) const { return line[0] == m; }
    // Sort order: better current score first, then better prior score.
    bool operator<(const RootEntry& other) const {
        return other.currentScore != currentScore ? other.currentScore < currentScore
                                                  : other.priorScore < priorScore;
    }
};

using RootEntries = std::vector<RootEntry>;

class alignas(64) Thread {
public:
    // A thread of the pool; start() runs it.
    Thread(WorkerPool& owner, size_t index);
    // A bare owner for positions outside any search (tests, tools): it
    // counts nodes, holds statistics and evaluation caches but never runs.
    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // The per-thread iterative deepening; the main thread wraps it.
    virtual void runSearch();

    void wakeToSearch();
    void waitUntilIdle();
    bool isBusy();

    // Statistics back to their fresh-game values.
    void resetStatistics();

    void countTbHit() { tbHitCount.store(tbHitCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void countBestMoveSwitch() {
        bestMoveSwitches.store(bestMoveSwitches.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    uint64_t nodes() const { return positionContext.nodes(); }
    uint64_t tbHits() const { return tbHitCount.load(std::memory_order_relaxed); }
    bool isMain() const { return threadIndex == 0; }

    WorkerPool* const pool = nullptr;

    std::mutex lock;
    std::condition_variable wake;
    size_t threadIndex = 0;
    bool exitRequested = false;
    bool busy = true;

    size_t pvIndex = 0, pvEnd = 0;
    uint64_t hashHitRate = 0;
    int maxPlyReached = 0;
    int verifyMinPly = 0;
    Color verifyColor = White;

    std::atomic<uint64_t> tbHitCount{0};        // successful tablebase probes
    std::atomic<uint64_t> bestMoveSwitches{0};  // root best-move changes since last collected

    Position rootPosition;
    PlyState rootPlyState;
    RootEntries rootEntries;
    int iterationDepth = 0;
    int finishedDepth = 0;

    // Move-ordering statistics, read by the move orderer and updated after
    // cut-offs; reset() gives the values for a new game.
    const std::unique_ptr<HistoryTables> history = std::make_unique<HistoryTables>();

    // The counter of moves made in this search and the caches move making
    // prefetches.
    PositionContext positionContext;
    // The evaluation caches (they survive between searches because their
    // entries never go stale), this search's contempt, tempo and network.
    Eval::EvalContext evalContext;

    // Which nodes probe the tablebases, as root ranking set it for this search.
    Tablebases::SearchProbeLimits tablebaseLimits;
    int failHighCount = 0;

    // Starts the native thread and returns once it sleeps in its idle loop.
    // The pool calls it after construction, so the idle loop never sees a
    // half-built object. False when no thread could be started: this one
    // then searches on the thread that wakes it.
    bool start();

private:
    void connectContexts();
    void idleLoop();

    Platform::NativeThread native;
    bool searchesOnCaller = false;
};

class MainThread final : public Thread {
public:
    explicit MainThread(WorkerPool& owner);
    void runSearch() override;

    // Stops the search when a limit has been reached; called at every node,
    // acts only every pollCountdown calls.
    void pollLimits();

    double previousTimeFactor = 1.0;
    Value previousBestScore = InfiniteValue;
    Value recentScores[4] = {};
    int pollCountdown = 0;
    bool stopAtPonderhit = false;
    std::atomic<bool> pondering{false};

private:
    void reportBestMove(Thread& best);
};

} // namespace Brantoxel
