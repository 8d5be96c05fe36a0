#include "search/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/platform.h"
#include "movegen/movegen.h"
#include "search/tablebase_hooks.h"
#include "search/tunables.h"
#include "tt/tt.h"

namespace Brantoxel {

void ReductionTable::rebuild(size_t threads) {
    double scale = Tunables::ReductionLogBase + Tunables::ReductionLogThreads * std::log(double(threads));
    for (int i = 1; i < 256; ++i) entries[i] = int(scale * std::log(i + 0.25 * std::log(double(i))));
}

int ReductionTable::baseReduction(bool improving, Depth depth, int moveNumber) const {
    int r = entries[depth] * entries[moveNumber];
    return (r + Tunables::ReductionRounding) / 1024 + (!improving && r > Tunables::ReductionUnimprovingLimit);
}

WorkerPool::WorkerPool(TranspositionTable& transpositionTable, size_t threadCount, SearchReporter* searchReporter)
    : timeKeeper(this), table(transpositionTable), reporter(searchReporter ? searchReporter : &silentReporter) {
    rebuild(threadCount);
    resetSearch();
}

WorkerPool::~WorkerPool() { rebuild(0); }

void WorkerPool::rebuild(size_t n) {
    if (!threads.empty()) {
        waitForIdleMain();
        while (!threads.empty()) {
            delete threads.back();
            threads.pop_back();
        }
    }
    if (n == 0) return;

    threads.push_back(new MainThread(*this));
    threads.back()->start();
    // A helper without a thread of its own would search on the main
    // thread's, ahead of it, until a stop that only the main thread gives:
    // where threads cannot be started the pool keeps the main thread alone.
    while (threads.size() < n) {
        threads.push_back(new Thread(*this, threads.size()));
        if (threads.back()->start()) continue;
        delete threads.back();
        threads.pop_back();
        break;
    }
    resetStatistics();
    // The table is cleared by as many threads as search it.
    table.setClearThreads(threads.size());
    table.reallocate();
    reductions.rebuild(threads.size());
}

void WorkerPool::resetStatistics() {
    for (Thread* t : threads) t->resetStatistics();
    MainThread* m = main();
    m->pollCountdown = 0;
    m->previousBestScore = InfiniteValue;
    m->previousTimeFactor = 1.0;
}

void WorkerPool::resetSearch() {
    waitForIdleMain();
    timeKeeper.resetNodeBudget();
    table.clear();
    resetStatistics();
}

RandomGenerator& WorkerPool::skillRandom() {
    if (!skillGenerator) {
        uint64_t seed = uint64_t(Platform::nowMs());
        skillGenerator.emplace(seed ? seed : 1);
    }
    return *skillGenerator;
}

void WorkerPool::waitForSearchToFinish() {
    if (!threads.empty()) waitForIdleMain();
}

// An infinite or pondering search ends only on "stop" or "ponderhit", which
// the waiting command loop could never read: a GUI that sends another
// command without either would hang the engine for good. So would a "go"
// with no limit at all ("go", "go depth 0", "go depth 1000"), which only
// reaching MaxPly ends. Such a search is stopped first, as "stop" would have
// done; any other search is let finish.
void WorkerPool::waitForIdleMain() {
    MainThread* m = main();
    if (m->isBusy() && (endsOnlyByStop || m->pondering.load())) stop();
    m->waitUntilIdle();
}

void WorkerPool::ponderhit() { main()->pondering.store(false); }

void WorkerPool::launch(const Position& pos, GameStatesPtr states, const SearchLimits& searchLimits,
                        const SearchSettings& searchSettings, bool ponderMode) {
    MainThread* m = main();
    waitForIdleMain();

    m->stopAtPonderhit = false;
    stopFlag = false;
    deepenFlag = true;
    m->pondering = ponderMode;

    limits = searchLimits;
    settings = searchSettings;
    // Read off the limits as given: the main thread rewrites the clock
    // fields of its copy while the command loop may be looking.
    endsOnlyByStop = searchLimits.infinite || !searchLimits.endsByItself();

    RootEntries root;
    for (Move move : LegalMoveList(pos))
        if (limits.searchMoves.empty() ||
            std::find(limits.searchMoves.begin(), limits.searchMoves.end(), move) != limits.searchMoves.end())
            root.emplace_back(move);
    Tablebases::SearchProbeLimits tablebaseLimits;
    if (!root.empty()) SearchTablebases::rankRootMoves(pos, root, settings.tablebases, tablebaseLimits);

    if (states) gameStates = std::move(states);

    std::string fen = pos.toFen();
    const bool continuesGame =
        gameStates && gameStates->size() > 1 && gameStates->back().prior == &(*gameStates)[gameStates->size() - 2];
    for (Thread* t : threads) {
        t->positionContext.nodeCount = 0;
        t->tbHitCount = 0;
        t->verifyMinPly = 0;
        t->bestMoveSwitches = 0;
        t->iterationDepth = t->finishedDepth = 0;
        t->rootEntries = root;
        t->tablebaseLimits = tablebaseLimits;
        t->evalContext.network = settings.network.get();
        t->rootPosition.setFromFen(fen, pos.isChess960(), &t->rootPlyState, &t->positionContext);
        // A game of several records links the root to the one before it,
        // which the pool now owns. A game set up at the root has only the
        // set-up's record, linked to an en-passant record that belongs to
        // the caller's position, which may be set up anew while this search
        // runs; the root's own set-up made the same record. So has a game
        // whose last record was set up again in place ("flip").
        if (continuesGame) t->rootPlyState = gameStates->back();
    }

    m->wakeToSearch();
}

uint64_t WorkerPool::totalNodes() const {
    uint64_t sum = 0;
    for (const Thread* t : threads) sum += t->nodes();
    return sum;
}

uint64_t WorkerPool::totalTbHits() const {
    uint64_t sum = 0;
    for (const Thread* t : threads) sum += t->tbHits();
    return sum;
}

// Every thread votes for its best move, weighted by how far its score lies
// above the worst thread's and by its completed depth. A proven result
// (mate or tablebase win) overrides the vote.
Thread* WorkerPool::electBestThread() const {
    Value minScore = NoValue;
    for (const Thread* t : threads) minScore = std::min(minScore, t->rootEntries[0].currentScore);

    std::map<Move, int64_t> votes;
    Thread* best = threads.front();
    for (Thread* t : threads) {
        const RootEntry& entry = t->rootEntries[0];
        votes[entry.move()] += int64_t(entry.currentScore - minScore + Tunables::VoteScoreBias) * t->finishedDepth;

        Value bestScore = best->rootEntries[0].currentScore;
        Value score = entry.currentScore;
        if (std::abs(bestScore) >= TbWinInMaxPly) {
            if (score > bestScore) best = t;
        } else if (score >= TbWinInMaxPly ||
                   (score > TbLossInMaxPly && votes[entry.move()] > votes[best->rootEntries[0].move()]))
            best = t;
    }
    return best;
}

} // namespace Brantoxel
