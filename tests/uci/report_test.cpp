// The progress report: fields in order, which lines are printed and which
// line carries a bound.

#include <gtest/gtest.h>

#include <string>

#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/report.h"

using namespace Brantoxel;

namespace {

struct Report : ::testing::Test {
    Report() : table(1), pool(table) {
        pool.settings.multiPv = 4;
        // Nodes as time with no node searched: the reported time is exactly 1.
        pool.timeKeeper.nodesPerMs = 1;
        MainThread& th = *pool.main();
        th.rootPosition.setFromFen(StartFen, false, &th.rootPlyState, &th.positionContext);
        th.rootEntries = {RootEntry(makeMove(SqE2, SqE4)), RootEntry(makeMove(SqD2, SqD4)),
                          RootEntry(makeMove(SqC2, SqC4))};
        // A scored line, one with only a previous score, one never scored.
        th.rootEntries[0].currentScore = 104;
        th.rootEntries[0].depthReached = 7;
        th.rootEntries[0].line.push_back(makeMove(SqE7, SqE5));
        th.rootEntries[1].priorScore = 208;
    }

    std::string report(Depth depth, Value alpha, Value beta) {
        return pvReport(pool.iterationReport(*pool.main(), depth, alpha, beta), false);
    }

    TranspositionTable table;
    WorkerPool pool;
};

} // namespace

TEST_F(Report, FieldsInOrderOneLinePerRootMove) {
    // Unscored lines fall back to the previous score and depth, then to 0;
    // only the line being searched (0) shows that it failed high.
    EXPECT_EQ(report(5, 50, 104),
              "info depth 5 seldepth 7 multipv 1 score cp 50 lowerbound nodes 0 nps 0 tbhits 0 time 1 pv e2e4 e7e5\n"
              "info depth 4 seldepth 0 multipv 2 score cp 100 nodes 0 nps 0 tbhits 0 time 1 pv d2d4\n"
              "info depth 4 seldepth 0 multipv 3 score cp 0 nodes 0 nps 0 tbhits 0 time 1 pv c2c4");
}

TEST_F(Report, BoundOnTheCurrentLineAndUnscoredLinesSkippedAtDepthOne) {
    pool.main()->pvIndex = 1;
    EXPECT_EQ(report(3, 208, 300),
              "info depth 3 seldepth 7 multipv 1 score cp 50 nodes 0 nps 0 tbhits 0 time 1 pv e2e4 e7e5\n"
              "info depth 2 seldepth 0 multipv 2 score cp 100 upperbound nodes 0 nps 0 tbhits 0 time 1 pv d2d4\n"
              "info depth 2 seldepth 0 multipv 3 score cp 0 nodes 0 nps 0 tbhits 0 time 1 pv c2c4");
    pool.main()->pvIndex = 0;
    EXPECT_EQ(report(1, -InfiniteValue, InfiniteValue),
              "info depth 1 seldepth 7 multipv 1 score cp 50 nodes 0 nps 0 tbhits 0 time 1 pv e2e4 e7e5");
}
