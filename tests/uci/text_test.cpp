/*
 * Checks the conversions between internal values or moves and their UCI text, in both directions
 * for moves, and the win/draw/loss figures derived from a score.
 */
#include <gtest/gtest.h>

#include "support/game.h"
#include "uci/text.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

TEST(Text, ValueText) {
    // Centipawns are v * 100 / 208 cut toward zero, so -1 gives 0 and 31753 gives 15265. From
    // 31754 up the score is a mate, counted in moves from the plies left to 32000: 31997 leaves 3
    // plies, hence mate 2.
    const std::pair<Value, const char*> rows[] = {
        {0, "cp 0"},          {208, "cp 100"},       {-1, "cp 0"},          {-208, "cp -100"},
        {31753, "cp 15265"},  {-31753, "cp -15265"}, {31754, "mate 123"},   {31999, "mate 1"},
        {31997, "mate 2"},    {-31998, "mate -1"},   {-32000, "mate 0"},
    };
    for (auto [v, text] : rows) EXPECT_EQ(valueText(v), text) << v;
}

TEST(Text, SquareAndMoveText) {
    EXPECT_EQ(squareText(SqA1), "a1");
    EXPECT_EQ(squareText(SqH8), "h8");
    EXPECT_EQ(moveText(MoveNone, false), "(none)");
    EXPECT_EQ(moveText(MoveNull, false), "0000");
    // Castling is stored as the king moving onto its own rook. Standard text names the king's
    // destination instead, on the g or c file, even from b1.
    EXPECT_EQ(moveText(makeMove(CastlingMove, SqE1, SqH1), false), "e1g1");
    EXPECT_EQ(moveText(makeMove(CastlingMove, SqE1, SqH1), true), "e1h1");
    EXPECT_EQ(moveText(makeMove(CastlingMove, SqE8, SqA8), false), "e8c8");
    EXPECT_EQ(moveText(makeMove(CastlingMove, SqB1, SqA1), false), "b1c1");
    EXPECT_EQ(moveText(makeMove(PromotionMove, SqE7, SqE8, Queen), false), "e7e8q");
    EXPECT_EQ(moveText(makeMove(PromotionMove, SqB2, SqA1, Knight), false), "b2a1n");
    EXPECT_EQ(moveText(makeMove(EnPassantMove, SqE5, SqD6), false), "e5d6");
}

TEST(Text, TextToMove) {
    Game promo("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    EXPECT_EQ(textToMove(promo.pos, "e7e8Q"), makeMove(PromotionMove, SqE7, SqE8, Queen));
    EXPECT_EQ(textToMove(promo.pos, "e7e8n"), makeMove(PromotionMove, SqE7, SqE8, Knight));
    EXPECT_EQ(textToMove(promo.pos, "e7e8"), MoveNone);
    EXPECT_EQ(textToMove(promo.pos, "e7e8qq"), MoveNone);

    Game start;
    EXPECT_EQ(textToMove(start.pos, "e2e4"), makeMove(SqE2, SqE4));
    // "0000" and "(none)" are written by moveText but are not read back as moves.
    for (const char* bad : {"E2E4", "e2e5", "0000", "", "e2", "e2e4 ", "(none)"})
        EXPECT_EQ(textToMove(start.pos, bad), MoveNone) << bad;

    const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    Game standard(castle), chess960(castle, true);
    EXPECT_EQ(textToMove(standard.pos, "e1g1"), makeMove(CastlingMove, SqE1, SqH1));
    EXPECT_EQ(textToMove(standard.pos, "e1h1"), MoveNone);
    EXPECT_EQ(textToMove(chess960.pos, "e1h1"), makeMove(CastlingMove, SqE1, SqH1));
    EXPECT_EQ(textToMove(chess960.pos, "e1g1"), MoveNone);  // a plain king step in Chess960 text
}

TEST(Text, WinDrawLoss) {
    // The figures are per mille and sum to 1000, as in 321 + 650 + 29. Raising the second argument
    // from 240 to 500 changes nothing.
    EXPECT_EQ(wdlText(0, 0), " wdl 106 788 106");
    EXPECT_EQ(wdlText(208, 0), " wdl 321 650 29");
    EXPECT_EQ(wdlText(0, 240), " wdl 38 924 38");
    EXPECT_EQ(wdlText(0, 500), " wdl 38 924 38");
    EXPECT_EQ(wdlText(3000, 10), " wdl 1000 0 0");
    EXPECT_EQ(wdlText(-3000, 10), " wdl 0 0 1000");
    EXPECT_EQ(winRate(MateValue - 1, 0), 1000);
}
