#include <gtest/gtest.h>

#include "search/node.h"
#include "search/thread_pool.h"
#include "tt/tt.h"

using namespace Brantoxel;

namespace {

struct Vote {
    Move move;
    Value score;
    int depth;
};

// The thread the vote elects among threads with these results.
size_t elect(std::initializer_list<Vote> votes) {
    TranspositionTable table(1);
    WorkerPool pool(table);
    pool.rebuild(votes.size());
    size_t i = 0;
    for (const Vote& v : votes) {
        Thread& t = *pool.threads[i++];
        t.rootEntries.assign(1, RootEntry(v.move));
        t.rootEntries[0].currentScore = v.score;
        t.finishedDepth = v.depth;
    }
    Thread* best = pool.electBestThread();
    for (size_t k = 0; k < pool.size(); ++k)
        if (pool.threads[k] == best) return k;
    return size_t(-1);
}

const Move E4 = makeMove(SqE2, SqE4), D4 = makeMove(SqD2, SqD4), C4 = makeMove(SqC2, SqC4);

} // namespace

TEST(WorkerPool, ElectBestThread) {
    // Votes add up per move: two threads agreeing on d4 outvote e4, and the
    // thread whose vote tipped the balance is the one elected.
    EXPECT_EQ(elect({{E4, 30, 10}, {D4, 20, 10}, {D4, 20, 10}}), 2u);
    // A single thread only votes for itself.
    EXPECT_EQ(elect({{E4, -50, 3}}), 0u);
    // Deeper searches weigh more.
    EXPECT_EQ(elect({{E4, 10, 5}, {D4, 10, 20}}), 1u);
    // A mate score beats any vote; between mates the higher score wins.
    EXPECT_EQ(elect({{E4, 100, 30}, {D4, mateIn(7), 2}}), 1u);
    EXPECT_EQ(elect({{E4, mateIn(5), 30}, {D4, mateIn(3), 2}, {C4, mateIn(9), 40}}), 1u);
    // A thread that sees itself losing a proven result never wins by votes.
    EXPECT_EQ(elect({{E4, 0, 2}, {D4, TbLossInMaxPly, 40}, {D4, TbLossInMaxPly, 40}}), 0u);
}

TEST(WorkerPool, RebuildRecreatesThreadsAndClearsStatistics) {
    TranspositionTable table(1);
    WorkerPool pool(table);
    ASSERT_EQ(pool.size(), 1u);
    pool.main()->history->fromToHistory[White][100].update(500);
    pool.rebuild(1);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(int(pool.main()->history->fromToHistory[White][100]), 0);
    pool.rebuild(4);
    EXPECT_EQ(pool.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(pool.threads[i]->threadIndex, i);
    EXPECT_TRUE(pool.threads[0]->isMain());
}

TEST(Reductions, TableAndBaseReduction) {
    ReductionTable one, eight;
    one.rebuild(1);
    eight.rebuild(8);
    // No reduction for the first moves at small depth, more with more
    // threads, and an extra ply for a node that is not improving.
    EXPECT_EQ(one.baseReduction(true, 1, 1), 0);
    EXPECT_LE(one.baseReduction(true, 10, 20), eight.baseReduction(true, 10, 20));
    EXPECT_EQ(one.baseReduction(false, 10, 20), one.baseReduction(true, 10, 20) + 1);
    EXPECT_GT(one.baseReduction(true, 20, 40), one.baseReduction(true, 5, 5));
    // Exact values around the rounding and the non-improving threshold.
    struct Row {
        const ReductionTable& table;
        bool improving;
        int depth, moveNumber, expected;
    };
    const Row rows[] = {
        {one, false, 2, 2, 0},  {one, false, 3, 3, 1},  {one, true, 10, 20, 3},
        {one, false, 10, 20, 4}, {one, true, 20, 40, 5}, {eight, true, 10, 20, 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.table.baseReduction(row.improving, row.depth, row.moveNumber), row.expected)
            << row.depth << " " << row.moveNumber << " " << row.improving;
}

TEST(Statistics, HistoryBonus) {
    EXPECT_EQ(historyBonus(1), 31);
    EXPECT_EQ(historyBonus(14), 4204);
    EXPECT_EQ(historyBonus(15), 66);
    EXPECT_EQ(historyBonus(40), 66);
}

TEST(Statistics, ScoresInTheTable) {
    // Mates are stored relative to the node and read back relative to the root.
    EXPECT_EQ(scoreToSlot(mateIn(12), 5), mateIn(7));
    EXPECT_EQ(scoreFromSlot(mateIn(7), 5, 0), mateIn(12));
    EXPECT_EQ(scoreToSlot(matedIn(12), 5), matedIn(7));
    EXPECT_EQ(scoreFromSlot(matedIn(7), 5, 0), matedIn(12));
    EXPECT_EQ(scoreToSlot(150, 9), 150);
    EXPECT_EQ(scoreFromSlot(NoValue, 3, 0), NoValue);
    // A mate the fifty-move rule would cut off reads as a non-mate win.
    EXPECT_EQ(scoreFromSlot(mateIn(10), 0, 95), 31753);
    EXPECT_EQ(scoreFromSlot(matedIn(10), 0, 95), -31753);
    EXPECT_EQ(scoreFromSlot(mateIn(4), 0, 95), mateIn(4));
}
