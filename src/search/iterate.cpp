// Iterative deepening: every thread's loop of root searches with aspiration
// windows and MultiPV, and the main thread's wrapper around it that plans
// the time, stops the others, picks the move to play and prints it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "core/platform.h"
#include "core/random.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "search/node.h"
#include "search/thread.h"
#include "search/thread_pool.h"
#include "search/tunables.h"
#include "tt/tt.h"

namespace Brantoxel {

using namespace Tunables;

namespace {

// The level at which the limiter switches itself off; runSearch also requires it before another
// thread's move may be played.
constexpr int MaxSkillLevel = 20;

// A weaker player: from "Skill Level" (or an Elo), a level below 20 makes
// the main thread search several lines and play a randomly chosen inferior
// one, the more inferior the lower the level.
class StrengthLimiter {
public:
    // The level may be fractional, and each search rounds it up or down at random in proportion to
    // the fraction. At 7.25, 1024 * 0.25 = 256 exceeds r for 256 of its 1024 values, so about one
    // search in four runs at 8 and the rest at 7.
    explicit StrengthLimiter(const SearchSettings& settings) {
        level = settings.skillLevel;
        if (settings.limitStrength) {
            double elo = settings.elo;
            level = std::clamp(std::pow((elo - EloBase) / EloScale, EloExponent), 0.0, 20.0);
        }
        uint64_t t = uint64_t(Platform::nowMs());
        uint64_t s = t ^ (t >> 12);
        s ^= s << 25;
        s ^= s >> 27;
        uint64_t r = (s * 2685821657736338717ULL) & 1023;
        int whole = int(level);
        intLevel = 1024 * (level - whole) > double(r) ? whole + 1 : whole;
    }

    bool enabled() const { return intLevel < MaxSkillLevel; }

    // Needs entries sorted best first and multiPV between 1 and their number. Each score gets a
    // push made of a fixed part that grows with its distance from the top and a random part. With
    // weakness 100, spread 40 and u % 100 = 60, a line scoring 20 under a top of 50 gets (3000 +
    // 2400) / 128 = 42 and reaches 62.
    Move pick(const RootEntries& entries, size_t multiPV, RandomGenerator& rng) {
        Value top = entries[0].currentScore;
        int64_t spread = std::min<int64_t>(int64_t(top) - entries[multiPV - 1].currentScore, SkillMaxSpread);
        // Must stay positive, because it is also the modulus of the random draw below.
        int64_t weakness = SkillWeaknessBase - 2 * intLevel;
        int64_t maxScore = -InfiniteValue;
        for (size_t i = 0; i < multiPV; ++i) {
            uint32_t u = uint32_t(rng.next());
            int64_t score = entries[i].currentScore;
            int64_t push = (weakness * (top - score) + spread * int64_t(u % weakness)) / 128;
            // On equal totals the later, lower-ranked line wins.
            if (score + push >= maxScore) {
                maxScore = score + push;
                chosen = entries[i].move();
            }
        }
        return chosen;
    }

    double level;
    int intLevel;
    // Outlives pick, so a choice made at a shallow depth can still be played when the search ends.
    Move chosen = MoveNone;
};

// The setting is in hundredths of a pawn. When analysing, the White and Black choices tie the sign
// to a colour, not to the side to move: with White chosen and ct 40, Black to move gives -40,
// which contemptScoreFor negates again, so both sides yield the same score.
int contemptFor(const WorkerPool& pool, Color us) {
    const SearchSettings& settings = pool.settings;
    int ct = settings.contempt * PawnValueEg / 100;
    if (pool.limits.infinite || settings.analyseMode) {
        if (settings.analysisContempt == AnalysisContempt::Off)
            ct = 0;
        else if (settings.analysisContempt == AnalysisContempt::White && us == Black)
            ct = -ct;
        else if (settings.analysisContempt == AnalysisContempt::Black && us == White)
            ct = -ct;
    }
    return ct;
}

PhaseScore contemptScoreFor(int ct, Color us) {
    PhaseScore s = makeScore(ct, ct / 2);
    return us == Black ? -s : s;
}

// Contempt grows with the score: a side that is better avoids draws harder.
int dynamicContempt(int ct, Value prev) {
    // The shift takes the sign of prev and levels off as prev grows. If the base were 100 and the
    // spread 150, ct 20 would become 20 + 90 * 150 / 300 = 65 at prev 150, and -25 at prev -150.
    return ct + (DynamicContemptBase - ct / 2) * prev / (std::abs(prev) + DynamicContemptSpread);
}

void report(const Thread& th, Depth depth, Value alpha, Value beta) {
    th.pool->reporter->iteration(th.pool->iterationReport(th, depth, alpha, beta));
}

} // namespace

IterationReport WorkerPool::iterationReport(const Thread& th, Depth depth, Value alpha, Value beta) const {
    IterationReport r;
    // Points into the thread's own list, so the report is valid only while that list is left
    // unchanged.
    r.entries = &th.rootEntries;
    // Uses the configured line count, so extra lines searched for a limited strength are not
    // reported.
    r.lines = std::min(size_t(multiPv()), th.rootEntries.size());
    r.pvIndex = th.pvIndex;
    r.depth = depth;
    r.alpha = alpha;
    r.beta = beta;
    r.elapsedMs = uint64_t(timeKeeper.elapsedMs() + 1);
    r.rootInTablebase = th.tablebaseLimits.rootInTablebase;
    r.nodes = totalNodes();
    // With the root in the tablebases, each root move counts as one further hit.
    r.tbHits = totalTbHits() + (r.rootInTablebase ? th.rootEntries.size() : 0);
    if (r.elapsedMs > 1000) r.hashfullPermille = table.occupancyPermille();
    r.chess960 = th.rootPosition.isChess960();
    r.gamePly = th.rootPosition.gamePly();
    return r;
}

// Finds a reply to ponder on when the line holds only the move to play, by looking up the position
// after it. Returns whether the line now has a second move.
bool ponderFromHash(RootEntry& entry, Position& pos, TranspositionTable& table) {
    Move first = entry.move();
    if (first == MoveNone) return false;
    PlyState st;
    pos.doMove(first, st);
    bool hit;
    HashSlot* slot = table.lookup(pos.adjustedKey(), hit);
    if (hit) {
        Move reply = slot->bestMove();
        // A slot can match by key collision or hold no move, so the reply is accepted only if it
        // is legal here.
        if (LegalMoveList(pos).contains(reply)) entry.line.push_back(reply);
    }
    // Must run before returning: the position's current record is the local st until the move is
    // taken back.
    pos.undoMove(first);
    return entry.line.size() > 1;
}

// Needs at least one root entry, since rootEntries[0] is read unconditionally; the main thread
// handles an empty list itself and wakes the helpers only when there are moves.
void Thread::runSearch() {
    SearchFrame frames[FrameCount] = {};
    // The root frame starts above some spare ones, so that code looking back a few plies from the
    // root stays inside the array.
    SearchFrame* ss = frames + FramesBelowRoot;
    Move rootPv[MaxPly + 1];
    for (int i = 0; i < FramesBelowRoot; ++i) frames[i].followUpTable = &history->followUpHistory[0][0].sentinel();
    ss->pvLine = rootPv;

    MainThread* mainThread = isMain() ? static_cast<MainThread*>(this) : nullptr;
    if (mainThread)
        std::fill(std::begin(mainThread->recentScores), std::end(mainThread->recentScores),
                  mainThread->previousBestScore == InfiniteValue ? 0 : mainThread->previousBestScore);

    history->earlyPlyHistory.age();

    size_t multiPV = size_t(pool->multiPv());
    StrengthLimiter limiter(pool->settings);
    hashHitRate = HashHitRateStart;
    if (limiter.enabled() && multiPV < 4) multiPV = 4;
    // Keeps every pvIndex a valid entry when there are fewer moves than requested lines.
    multiPV = std::min(multiPV, rootEntries.size());

    const Color us = rootPosition.sideToMove();
    const int ct = contemptFor(*pool, us);
    evalContext.contempt = contemptScoreFor(ct, us);

    Value bestValue = -InfiniteValue, alpha = -InfiniteValue, beta = InfiniteValue, delta = -InfiniteValue;
    Move lastBestMove = MoveNone;
    int lastBestMoveDepth = 0;
    double timeReduction = 1.0, totBestMoveChanges = 0;
    int searchAgainCounter = 0, iterIdx = 0;
    const SearchLimits& limits = pool->limits;
    auto stopped = [this] { return pool->stopFlag.load(std::memory_order_relaxed); };

    // The depth limit binds the main thread only; helpers carry on until the stop flag is set.
    while (++iterationDepth < MaxPly && !stopped() && !(mainThread && limits.depth && iterationDepth > limits.depth)) {
        // Older changes of mind fade by half per iteration: 8 of them count as 2 two iterations
        // later.
        if (mainThread) totBestMoveChanges /= 2;
        // Saved before the search overwrites the scores, because the aspiration window is centred
        // on the previous iteration's result.
        for (RootEntry& entry : rootEntries) entry.priorScore = entry.currentScore;

        size_t pvFirst = 0;
        pvEnd = 0;
        // While deepening is off, this counter cancels the growth of iterationDepth, so the search
        // repeats about the same depth.
        if (!pool->deepenFlag.load(std::memory_order_relaxed)) ++searchAgainCounter;

        for (pvIndex = 0; pvIndex < multiPV && !stopped(); ++pvIndex) {
            // Moves of one tablebase rank are searched together as one line.
            if (pvIndex == pvEnd) {
                // The group is the range from pvFirst up to but excluding pvEnd. Ranks 5, 5, 3
                // give the groups 0-1 and 2, so sorting never moves an entry across ranks.
                pvFirst = pvEnd;
                for (++pvEnd; pvEnd < rootEntries.size(); ++pvEnd)
                    if (rootEntries[pvEnd].tbOrder != rootEntries[pvFirst].tbOrder) break;
            }
            maxPlyReached = 0;

            if (iterationDepth >= AspirationMinDepth) {
                Value prev = rootEntries[pvIndex].priorScore;
                delta = AspirationDelta;
                alpha = std::max(prev - AspirationDelta, -InfiniteValue);
                beta = std::min(prev + AspirationDelta, InfiniteValue);
                evalContext.contempt = contemptScoreFor(dynamicContempt(ct, prev), us);
            }

            // Widen the window until the score lands inside it. A fail high
            // is re-searched shallower: the move is good, its exact score
            // can wait for the next iteration.
            failHighCount = 0;
            for (;;) {
                // For example, iteration 14 after one fail high and with two repeated iterations
                // searches at depth 11.
                Depth adjusted = std::max(1, iterationDepth - failHighCount - searchAgainCounter);
                bestValue = searchNode<PV>(*this, rootPosition, ss, alpha, beta, adjusted, false);
                // Entries before pvIndex belong to lines already settled and stay put. The sort is
                // stable so that equal entries keep their earlier order, and it precedes the stop
                // test so that an interrupted search is also left ordered.
                std::stable_sort(rootEntries.begin() + pvIndex, rootEntries.begin() + pvEnd);
                if (stopped()) break;

                if (mainThread && multiPV == 1 && (bestValue <= alpha || bestValue >= beta) &&
                    pool->timeKeeper.elapsedMs() > SlowReportMs)
                    report(*this, iterationDepth, alpha, beta);

                if (bestValue <= alpha) {
                    // With a window of 10 to 50, delta 20 and a result of 5, the next window is
                    // -15 to 30. A fail high leaves alpha alone and raises only beta.
                    beta = (alpha + beta) / 2;
                    alpha = std::max(bestValue - delta, -InfiniteValue);
                    failHighCount = 0;
                    // The score has just dropped, so an earlier decision to stop on ponderhit no
                    // longer holds; clearing it also lets the time check below run again.
                    if (mainThread) mainThread->stopAtPonderhit = false;
                } else if (bestValue >= beta) {
                    beta = std::min(bestValue + delta, InfiniteValue);
                    ++failHighCount;
                } else
                    break;
                delta += delta / 4 + AspirationGrowthBias;
            }

            // A later line may have scored better than an earlier one, so the group is reordered
            // before it is reported.
            std::stable_sort(rootEntries.begin() + pvFirst, rootEntries.begin() + pvIndex + 1);
            if (mainThread &&
                (stopped() || pvIndex + 1 == multiPV || pool->timeKeeper.elapsedMs() > SlowReportMs))
                report(*this, iterationDepth, alpha, beta);
        }

        // Skipped for an interrupted iteration, so this stays the last depth searched in full.
        if (!stopped()) finishedDepth = iterationDepth;
        if (rootEntries[0].move() != lastBestMove) {
            lastBestMove = rootEntries[0].move();
            lastBestMoveDepth = iterationDepth;
        }

        // The difference to MateValue is a distance in plies: a mate in 3 is 5 plies away, within
        // the limit of 6. Helpers reach this test too and can end the search.
        if (limits.mate && bestValue >= MateInMaxPly && MateValue - bestValue <= 2 * int64_t(limits.mate))
            pool->stop();

        if (!mainThread) continue;

        // A weaker level settles its move at a shallower depth: level 3 picks after iteration 4,
        // and later iterations do not change it.
        if (limiter.enabled() && iterationDepth == limiter.intLevel + 1)
            limiter.pick(rootEntries, multiPV, pool->skillRandom());

        // Time for another iteration? Less when the score holds and the
        // best move has been stable, more when the score falls or the
        // threads keep changing their minds.
        if (limits.useTimeManagement() && !stopped() && !mainThread->stopAtPonderhit) {
            // Compares with the previous search's score and with the slot about to be overwritten,
            // which holds the score of four iterations ago. Without a previous score the first
            // difference is huge, and the clamp bounds it.
            double fallingEval = (FallingEvalBase + FallingEvalWeight * (mainThread->previousBestScore - bestValue) +
                                  FallingEvalWeight * (mainThread->recentScores[iterIdx] - bestValue)) /
                                 FallingEvalScale;
            fallingEval = std::clamp(fallingEval, FallingEvalMin, FallingEvalMax);
            // If the best move last changed at depth 5 and the margin is 9 plies, it counts as
            // stable from finished depth 15.
            timeReduction = lastBestMoveDepth + StableBestMovePlies < finishedDepth ? StableTimeReduction
                                                                                     : UnstableTimeReduction;
            double reduction = (ReductionBase + mainThread->previousTimeFactor) / (ReductionScale * timeReduction);
            for (Thread* t : pool->threads) {
                totBestMoveChanges += double(t->bestMoveSwitches.load(std::memory_order_relaxed));
                t->bestMoveSwitches.store(0, std::memory_order_relaxed);
            }
            // Averaged over the threads: 2 changes among 4 threads give a factor of 2.
            double instability = 1 + 2 * totBestMoveChanges / double(pool->size());
            double totalTime = double(pool->timeKeeper.softBudget) * fallingEval * reduction * instability;
            if (rootEntries.size() == 1) totalTime = std::min(double(SingleMoveBudgetMs), totalTime);

            int64_t elapsed = pool->timeKeeper.elapsedMs();
            bool pondering = mainThread->pondering.load(std::memory_order_relaxed);
            if (double(elapsed) > totalTime) {
                // The opponent has not moved yet, so a spent budget is only noted while pondering.
                if (pondering)
                    mainThread->stopAtPonderhit = true;
                else
                    pool->stop();
            } else if (pool->deepenFlag.load(std::memory_order_relaxed) && !pondering &&
                       double(elapsed) > DeepenFraction * totalTime)
                pool->deepenFlag = false;
            else
                pool->deepenFlag = true;
        }

        mainThread->recentScores[iterIdx] = bestValue;
        iterIdx = (iterIdx + 1) & 3;
    }

    if (!mainThread) return;
    mainThread->previousTimeFactor = timeReduction;
    if (limiter.enabled()) {
        Move chosen = limiter.chosen != MoveNone ? limiter.chosen
                                                 : limiter.pick(rootEntries, multiPV, pool->skillRandom());
        // Moves the choice to the front, where the code that records the score and prints the move
        // reads it. The choice came from this list, so the find succeeds.
        std::swap(rootEntries[0], *std::find(rootEntries.begin(), rootEntries.end(), chosen));
    }
}

void MainThread::runSearch() {
    SearchLimits& limits = pool->limits;

    // Step 1. "go perft" counts move paths instead.
    if (limits.perftDepth) {
        SearchReporter& reporter = *pool->reporter;
        const bool chess960 = rootPosition.isChess960();
        PerftCount count = perft(
            rootPosition, limits.perftDepth,
            [&](Move m, uint64_t paths) { reporter.perftMove(m, paths, chess960); }, pool->stopFlag);
        // Replaces the count kept by move making with perft's own, so node totals match what is
        // reported.
        positionContext.nodeCount = count.nodes;
        reporter.perftTotal(count);
        return;
    }

    // Step 2. Time plan and table age. The caller has already reported the
    // evaluation in force.
    const Color us = rootPosition.sideToMove();
    TimeSettings settings;
    settings.moveOverhead = pool->settings.moveOverhead;
    settings.slowMover = pool->settings.slowMover;
    settings.nodesPerMs = pool->settings.nodesPerMs;
    settings.ponder = pool->settings.ponder;
    settings.threads = pool->size();
    pool->timeKeeper.planTime(limits, settings, us, rootPosition.gamePly());
    // Done before the helpers are woken, so they start with this search's tempo.
    for (Thread* t : pool->threads)
        t->evalContext.networkTempo.store(pool->timeKeeper.tempo, std::memory_order_relaxed);
    pool->table.advanceAge();

    // Step 3. Search, or report a finished game.
    if (rootEntries.empty()) {
        // A placeholder, so that the later reads of rootEntries[0] are valid in a finished game.
        rootEntries.emplace_back(MoveNone);
        pool->reporter->noMoves(rootPosition.inCheck() ? -MateValue : DrawValue);
    } else {
        for (Thread* t : pool->threads)
            if (t != this) t->wakeToSearch();
        Thread::runSearch();
    }

    // Step 4. A ponder or infinite search never ends by itself: the GUI
    // must say "stop" or "ponderhit" first.
    while (!pool->stopFlag.load() && (pondering.load() || limits.infinite))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Step 5.
    pool->stop();
    // The helpers must be idle before their root entries are compared and read below.
    for (Thread* t : pool->threads)
        if (t != this) t->waitUntilIdle();

    // Step 6.
    if (limits.nodesPerMs) pool->timeKeeper.settleNodeBudget(limits, us);

    // Step 7. Whose move is played.
    Thread* best = this;
    // Several lines, a depth limit or reduced strength tie the result to the main thread's own
    // list, so no other thread is considered then.
    if (pool->multiPv() == 1 && !limits.depth && int(pool->settings.skillLevel) == MaxSkillLevel &&
        !pool->settings.limitStrength && rootEntries[0].move() != MoveNone)
        best = pool->electBestThread();

    // Steps 8-9.
    previousBestScore = best->rootEntries[0].currentScore;
    // The lines printed so far came from the main thread, so the elected thread's line is shown
    // before its move.
    if (best != this) report(*best, best->finishedDepth, -InfiniteValue, InfiniteValue);

    // Step 10.
    reportBestMove(*best);
}

void MainThread::reportBestMove(Thread& best) {
    RootEntry& entry = best.rootEntries[0];
    // The order of the test matters: ponderFromHash runs only for a one-move line, and when it
    // succeeds it has appended the entry read as line[1].
    Move ponder = entry.line.size() > 1 || ponderFromHash(entry, rootPosition, pool->table) ? entry.line[1] : MoveNone;
    pool->reporter->bestMove(entry.move(), ponder, rootPosition.isChess960());
}

} // namespace Brantoxel
