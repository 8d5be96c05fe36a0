// The mover's score in a move's comment, in every form a match runner or a
// distributed tester writes it.

#include "datagen/import/comment_score.h"

#include <gtest/gtest.h>

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

TEST(CommentScore, ReadsTheScoreInFrontOfTheDepth) {
    struct Case {
        const char* comment;
        // Empty also for a comment without a score, where the loop stops before looking at it.
        std::optional<int> cp;  // none when a mate, see below
        bool mate;
        bool scored;
    };
    // Centipawns need two decimals, so "+0.30/10" gives 30 while "+0.3/10" is refused. The depth
    // must be digits, followed by the end, a space or a comma. "+9999.00/10" has the right form
    // but is still refused.
    const Case cases[] = {
        {"+0.30/10 0.050s, n=5000, sd=12", 30, false, true},
        {"-1.25/9", -125, false, true},
        {"+0.35/12, line=first", 35, false, true},
        {"-0.28/12 0.100s, n=5000, sd=15, line=second", -28, false, true},
        {"0.00/1", 0, false, true},
        {"+152.65/30", 15265, false, true},
        {"+M5/20 0.013s", std::nullopt, true, true},
        {"-M2/245", std::nullopt, true, true},
        {"+M1/239 0.006s, n=5001, sd=2, Black mates", std::nullopt, true, true},
        {"book", std::nullopt, false, false},
        {"", std::nullopt, false, false},
        {"+0.3/10", std::nullopt, false, false},
        {"+0.30", std::nullopt, false, false},
        {"+0.30/x", std::nullopt, false, false},
        {"+0.30/10x", std::nullopt, false, false},
        {"+9999.00/10", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        std::optional<CommentScore> s = commentScore(c.comment);
        ASSERT_EQ(s.has_value(), c.scored) << c.comment;
        if (!s) continue;
        EXPECT_EQ(s->mate, c.mate) << c.comment;
        if (c.cp) {
            // Both sides share the conversion, so this checks the parsed number only. The
            // conversion has its own test below.
            EXPECT_EQ(s->value, centipawnsToValue(*c.cp)) << c.comment;
        }
    }
}

TEST(CommentScore, CentipawnsGoBackToAValueThatPrintsTheSame) {
    // The engine prints v * 100 / 208, truncated toward zero.
    for (int cp = -2000; cp <= 2000; ++cp) {
        // Several values can print alike: for 30, both 63 (6300 / 208) and 64 (6400 / 208)
        // truncate to 30, and either would pass. Integer division truncates toward zero, so
        // negative scores mirror positive ones.
        const Value v = centipawnsToValue(cp);
        ASSERT_EQ(int(v) * 100 / 208, cp) << cp;
    }
}
