// Which positions a game keeps and how games end.

#include "datagen/self_play.h"

#include <gtest/gtest.h>

#include "support/game.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;
using SelfPlay::Searcher;

TEST(SelfPlay, KeepsQuietPositionsWithOpenScoresOnly) {
    struct Row {
        const char* fen;
        const char* best;
        Value score;
        bool kept;
        const char* what;
    };
    // Apart from the last two rows the score is a harmless 40, so the move or the check decides.
    // The last two pair a quiet move with a large score: one below MateValue is dropped, one below
    // TbWinInMaxPly is kept.
    const Row rows[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "g1f3", 40, true, "quiet move"},
        {"rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", "d4e5", 40, false, "capture"},
        {"rnbqkbnr/ppp2ppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", 40, false, "en passant"},
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 40, false, "promotion"},
        {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", "e8d8", 40, false, "in check"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", MateValue - 1, false, "mate found"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "g1f2", TbWinInMaxPly - 1, true, "large but unproven"},
    };
    for (const Row& row : rows) {
        Testing::Game g(row.fen);
        Move best = g.move(row.best);
        // A move the position does not have would make the row test something else, so the test
        // stops here.
        ASSERT_NE(best, MoveNone) << row.what;
        EXPECT_EQ(keepPosition(g.pos, best, row.score), row.kept) << row.what;
    }
}

TEST(SelfPlay, InsufficientMaterial) {
    // A single minor piece on the whole board cannot mate. Bishop against knight is not counted as
    // a draw, since a mate can still arise with the other side's help, and a pawn or rook is
    // enough on its own.
    const std::pair<const char*, bool> rows[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},
        {"8/8/4k3/8/8/3KN3/8/8 w - - 0 1", true},
        {"8/8/4kb2/8/8/3K4/8/8 b - - 0 1", true},
        {"8/8/4kb2/8/8/3KN3/8/8 b - - 0 1", false},
        {"8/8/4k3/8/8/3K4/4P3/8 w - - 0 1", false},
        {"8/8/4k3/8/8/3K4/4R3/8 w - - 0 1", false},
    };
    for (const auto& [fen, expected] : rows) EXPECT_EQ(insufficientMaterial(Testing::Game(fen).pos), expected) << fen;
}

TEST(SelfPlay, GamesEndByTheRulesAndResultsReachEveryRecord) {
    // One searcher and one context serve all the games in turn, so a result must not depend on
    // what an earlier game left in them.
    Searcher searcher(1);
    PositionContext owner;
    std::atomic<bool> abandon{false};
    GameSettings settings;
    settings.budget = {2000, 0};
    struct Row {
        const char* fen;
        GameResult result;
        const char* what;
    };
    // The second and fourth rows are over before a move is made: the side to move has no legal
    // move, and only being in check separates the loss from the draw.
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", WhiteWins, "mate in one"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Drawn, "stalemate at the start"},
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", Drawn, "bare kings"},
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", BlackWins, "mated at the start"},
    };
    for (const Row& row : rows) {
        auto game = playGame(row.fen, false, settings, searcher, owner, abandon);
        ASSERT_TRUE(game) << row.what;
        EXPECT_EQ(game->result, row.result) << row.what;
        // The result is known only when the game ends, so it has to be written back into the
        // records collected on the way. A game that was over at the start may have none, and then
        // nothing is checked here.
        for (const PackedRecord& r : game->records) EXPECT_EQ(unpackRecord(r)->result, row.result) << row.what;
    }
    // With the flag already up, playGame must return nothing at all, not a short game with some
    // result.
    abandon = true;
    EXPECT_FALSE(playGame(StartFen, false, settings, searcher, owner, abandon)) << "abandoned";
}

TEST(SelfPlay, RepeatedMovesDrawTheGame) {
    // Kings and a blocked pawn chain: nothing but shuffling is possible, so
    // the game must end by repetition, by the fifty-move rule or by the
    // draw adjudication, and never as a win.
    Searcher searcher(1);
    PositionContext owner;
    std::atomic<bool> abandon{false};
    GameSettings settings;
    settings.budget = {500, 0};
    // The pawns guard every crossing square, so neither king can get through to capture. With no
    // capture or pawn move possible, the fifty-move count is full after 100 plies, long before
    // this limit.
    settings.drawAfterPly = 1000;
    auto game = playGame("8/8/3k4/p1p1p1p1/P1P1P1P1/3K4/8/8 w - - 0 1", false, settings, searcher, owner, abandon);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->result, Drawn);
}
