#include <gtest/gtest.h>

#include <cstdint>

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
        // An increment too large to add up saturates; the clock caps both.
        {clock(1000, 0, INT64_MAX), 0, 200, 790},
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

// Clock words of "go" can hold any 64-bit number; the plan must stay
// ordered (a positive clock gives 0 <= soft, hard) and never wrap around.
TEST(TimeKeeper, ExtremeClocksSaturate) {
    constexpr int64_t Max = INT64_MAX, Min = INT64_MIN;
    struct Row {
        SearchLimits limits;
        int64_t nodesPerMs, slowMover;
        bool positive;  // a clock this large must give a long, positive plan
    };
    const Row rows[] = {
        {clock(Max), 0, 100, true},
        {clock(Max, 1, Max), 0, 1000, true},
        {clock(Max, 0, Max), 0, 100, true},
        {clock(Max / 2, 0, Max / 2), 10000, 1000, true},
        {clock(Min, 0, Min), 0, 100, false},
        {clock(Min, -5, Max), 0, 100, false},
        {clock(Min, 0, Min), 10000, 100, false},
        {clock(-100), 0, 10, false},
    };
    for (const Row& row : rows) {
        TimeKeeper keeper;
        SearchLimits limits = row.limits;
        TimeSettings settings;
        settings.nodesPerMs = row.nodesPerMs;
        settings.slowMover = row.slowMover;
        keeper.planTime(limits, settings, White, 0);
        SCOPED_TRACE(testing::Message() << "time " << row.limits.time[White] << " inc " << row.limits.increment[White]
                                        << " mtg " << row.limits.movesToGo << " npms " << row.nodesPerMs);
        if (row.positive) {
            EXPECT_GT(keeper.softBudget, int64_t(1) << 40);
            EXPECT_GE(keeper.hardBudget, keeper.softBudget);
        } else
            EXPECT_LE(keeper.hardBudget, 0);
        keeper.settleNodeBudget(limits, White);
    }
}
