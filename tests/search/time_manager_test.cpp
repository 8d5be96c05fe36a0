#include <gtest/gtest.h>

#include "search/time_manager.h"

using namespace Brantoxel;

namespace {

SearchLimits clock(int64_t whiteMs, int movesToGo = 0, int64_t whiteInc = 0) {
    SearchLimits limits;
    limits.time[White] = whiteMs;
    limits.increment[White] = whiteInc;
    limits.movesToGo = movesToGo;
    return limits;
}

} // namespace

TEST(TimeKeeper, BudgetsForClockSettings) {
    struct Row {
        SearchLimits limits;
        int ply;
        int64_t soft, hard;
    };
    const Row rows[] = {
        // Sudden death at the first move: 99480 ms usable, opt scale 0.015674.
        {clock(100000), 0, 1559, 6236},
        // One move to go: nearly all of the usable time, hard capped at 1.61x.
        {clock(10000, 1), 0, 7976, 7990},
        // More than 50 moves to go count as 50.
        {clock(100000, 80), 0, 1591, 10023},
        {clock(100000, 50), 0, 1591, 10023},
        // Nothing left: timeLeft stays 1 and the hard budget goes negative.
        {clock(5), 0, 0, -6},
    };
    for (const Row& row : rows) {
        TimeKeeper keeper;
        SearchLimits limits = row.limits;
        keeper.planTime(limits, TimeSettings{}, White, row.ply);
        EXPECT_EQ(keeper.softBudget, row.soft) << "time " << row.limits.time[White] << " mtg " << row.limits.movesToGo;
        EXPECT_EQ(keeper.hardBudget, row.hard) << "time " << row.limits.time[White] << " mtg " << row.limits.movesToGo;
    }
}

TEST(TimeKeeper, PonderAddsAQuarterAfterTheTempoIsSet) {
    TimeKeeper plain, pondering;
    SearchLimits a = clock(100000), b = clock(100000);
    TimeSettings settings;
    plain.planTime(a, settings, White, 0);
    settings.ponder = true;
    pondering.planTime(b, settings, White, 0);
    EXPECT_EQ(pondering.softBudget, plain.softBudget + plain.softBudget / 4);
    EXPECT_EQ(pondering.tempo, plain.tempo);
}

TEST(TimeKeeper, NodesAsTimeCarriesTheBudget) {
    TimeKeeper keeper;
    TimeSettings settings;
    settings.nodesPerMs = 1000;
    SearchLimits limits = clock(60000, 0, 100);
    keeper.planTime(limits, settings, White, 0);
    EXPECT_EQ(keeper.nodeBudget, 60000000);
    EXPECT_EQ(limits.time[White], 60000000);
    EXPECT_EQ(limits.increment[White], 100000);
    EXPECT_EQ(limits.nodesPerMs, 1000);

    // Without a pool no node was searched: the whole increment is banked.
    keeper.settleNodeBudget(limits, White);
    EXPECT_EQ(keeper.nodeBudget, 60100000);
    SearchLimits next = clock(1000);
    keeper.planTime(next, settings, White, 2);
    EXPECT_EQ(next.time[White], 60100000);

    keeper.resetNodeBudget();
    SearchLimits fresh = clock(1000);
    keeper.planTime(fresh, settings, White, 0);
    EXPECT_EQ(fresh.time[White], 1000000);
}

TEST(TimeKeeper, NetworkTempo) {
    SearchLimits none;
    EXPECT_EQ(networkTempoFor(none, 0, 1), 28);
    SearchLimits timed = clock(1000);
    const struct {
        int64_t soft;
        size_t threads;
        int tempo;
    } rows[] = {{0, 1, 18}, {10, 1, 18}, {249, 1, 18}, {250, 1, 19}, {1820, 1, 24},
                {455, 4, 24}, {8980, 1, 28}, {19990, 1, 30}, {1000000, 8, 30}};
    for (const auto& row : rows)
        EXPECT_EQ(networkTempoFor(timed, row.soft, row.threads), row.tempo) << row.soft << " x" << row.threads;
}
