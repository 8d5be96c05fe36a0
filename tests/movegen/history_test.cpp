/*
 * Checks the arithmetic of the damped history entries and the state that a reset or an ageing step
 * leaves in the tables built from them. The entries are driven with bonuses up to their bound in
 * both directions. The tables are first given non-zero values, so that a step that did nothing
 * would show.
 */
#include <gtest/gtest.h>

#include <memory>

#include "movegen/history.h"
#include "search/thread.h"

using namespace Brantoxel;

TEST(History, DampedUpdateTruncatesTowardZero) {
    struct Row {
        int start, bonus, expected;
    };
    // e + b - e * |b| / D with D = 13365.
    const Row rows[] = {
        {0, 100, 100},
        {1000, 500, 1000 + 500 - 37},      // 500000 / 13365 = 37.4
        {-1000, 500, -1000 + 500 + 37},    // truncation toward zero, not down
        {-1000, -500, -1000 - 500 + 37},
        {13365, 13365, 13365},             // saturated stays at the bound
        {-13365, 13365, 13365},
        {13000, -13365, -13365},
    };
    // In the last row the damping is 13000 * 13365 / 13365 = 13000, which cancels the start and
    // leaves just the bonus.
    for (const Row& r : rows) {
        DampedEntry<13365> e(r.start);
        e.update(r.bonus);
        EXPECT_EQ(int(e), r.expected) << r.start << " + " << r.bonus;
    }
}

TEST(History, RepeatedBonusesStayWithinBound) {
    DampedEntry<29952> e;
    for (int i = 0; i < 200; ++i) {
        // The entry goes 0, 7000, 29952 and then stays, since at the bound the damping equals the
        // bonus.
        e.update(i % 3 ? 29952 : 7000);
        ASSERT_LE(int(e), 29952);
    }
    for (int i = 0; i < 200; ++i) {
        e.update(-29952 + i);
        ASSERT_GE(int(e), -29952);
    }
}

TEST(History, ResetValuesAndSentinel) {
    Thread thread;
    HistoryTables& h = *thread.history;
    h.fromToHistory[Black][77].update(500);
    h.captureHistory[BlackQueen][SqD1][Rook].update(-500);
    h.replyMoveTable[WhiteKnight][SqF3] = makeMove(SqE7, SqE5);
    h.followUpHistory[1][0][WhitePawn][SqE4][BlackKnight][SqF6].update(900);
    h.earlyPlyHistory[3][12].update(300);

    h.reset();

    EXPECT_EQ(int(h.fromToHistory[Black][77]), 0);
    EXPECT_EQ(int(h.captureHistory[BlackQueen][SqD1][Rook]), 0);
    EXPECT_EQ(h.replyMoveTable[WhiteKnight][SqF3], MoveNone);
    EXPECT_EQ(int(h.earlyPlyHistory[3][12]), 0);
    for (auto& byCheck : h.followUpHistory)
        for (FollowUpHistory& table : byCheck) {
            EXPECT_EQ(int(table[WhitePawn][SqE4][BlackKnight][SqF6]), 0);
            // Shares the sentinel's NoPiece row but not its square, so the -1 fill must not reach
            // it.
            EXPECT_EQ(int(table[NoPiece][SqB1][WhiteKing][SqE2]), 0);
            for (int pc = 0; pc < PieceCount; ++pc)
                for (int sq = 0; sq < SquareCount; ++sq) ASSERT_EQ(int(table.sentinel()[pc][sq]), -1);
            EXPECT_EQ(&table.sentinel(), &table[NoPiece][SqA1]);
        }
}

TEST(History, EarlyPlyAgeingShiftsTwoPlies) {
    auto table = std::make_unique<EarlyPlyHistory>();
    table->reset();
    // Each value names its source ply: the 3 expected at ply 0 was stored at ply 2.
    for (int ply = 0; ply < EarlyPlies; ++ply) (*table)[ply][100] = DampedEntry<10692>(ply + 1);
    table->age();
    EXPECT_EQ(int((*table)[0][100]), 3);
    EXPECT_EQ(int((*table)[1][100]), 4);
    EXPECT_EQ(int((*table)[2][100]), 0);
    EXPECT_EQ(int((*table)[3][100]), 0);
}
