#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/engine_process.h"

using namespace Brantoxel::Testing;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(CommandLoop, IdentifiesItselfAtStartAndOnUci) {
    EngineProcess engine;
    auto first = engine.readLine();
    ASSERT_TRUE(first);
    const std::string tail = " by the Brantoxel developers (see AUTHORS file)";
    ASSERT_EQ(first->size(), 16 + tail.size()) << *first;
    EXPECT_EQ(first->substr(0, 10), "Brantoxel ");
    EXPECT_EQ(first->find_first_not_of("0123456789", 10), 16u) << *first;
    EXPECT_EQ(first->substr(16), tail);
    engine.send("uci");
    auto lines = engine.readUntilLine("uciok");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "id name " + first->substr(0, first->find(" by ")));
    EXPECT_EQ(lines[1], "id author the Brantoxel developers (see AUTHORS file)");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines.back(), "uciok");
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

TEST(CommandLoop, UnknownCommandsCommentsAndBlankLines) {
    auto lines = runEngine({}, {"", "# comment", "   ", "xyzzy a b", "isready"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Unknown command: xyzzy a b");
    EXPECT_EQ(lines[2], "readyok");
}

TEST(CommandLoop, EndOfInputQuits) {
    int status = -1;
    auto lines = runEngine({}, {"isready"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contains(lines, "readyok"));
}

TEST(CommandLoop, ArgumentsRunOnceWithoutReadingInput) {
    EngineProcess engine({"d"});
    auto lines = engine.readAll();
    EXPECT_EQ(engine.wait(), 0);
    EXPECT_TRUE(contains(lines, "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
}

TEST(CommandLoop, PositionAndFlip) {
    auto lines = runEngine({}, {"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40", "d", "flip", "d"});
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40"));
    EXPECT_TRUE(contains(lines, "Fen: 4k3/4p3/8/8/8/8/8/4K3 w - - 5 40"));
}

TEST(CommandLoop, InvalidFenKeepsTheGame) {
    auto lines = runEngine({}, {"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40",
                                "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
                                "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                                "position", "position nonsense", "d"});
    EXPECT_TRUE(contains(lines, "info string Invalid FEN: not exactly one white king"));
    EXPECT_TRUE(contains(lines, "info string Invalid FEN: side to move must be w or b"));
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40"));
}

TEST(CommandLoop, CompilerText) {
    auto lines = runEngine({"compiler"}, {});
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("Compiled by ", 0), 0u);
    EXPECT_NE(lines[2].find(" on Linux"), std::string::npos);
    EXPECT_EQ(lines[3], "Compilation settings include:  64bit SSE2");
    EXPECT_EQ(lines[4].rfind("__VERSION__ macro expands to: ", 0), 0u);
}

TEST(CommandLoop, PositionMovesStopAtFirstIllegalMove) {
    auto lines = runEngine({}, {"position startpos moves e2e4 e7e5 e1e1 g1f3", "d",
                                "position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1g1 e8d7", "d"});
    EXPECT_TRUE(contains(lines, "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"));
    EXPECT_TRUE(contains(lines, "Fen: 8/3k4/8/8/8/8/8/R4RK1 w - - 2 2"));
}

TEST(CommandLoop, GoPerftPrintsEachRootMoveThenTheTotal) {
    auto lines = runEngine({}, {"go perft 2", "position startpos moves e2e4 e7e5", "go perft 1", "isready"});
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_EQ(lines[1], "a2a3: 20");
    EXPECT_EQ(lines[20], "g1h3: 20");
    EXPECT_EQ(lines[21], "");
    EXPECT_EQ(lines[22], "Nodes searched: 400");
    EXPECT_EQ(lines[23], "");
    // After 1.e4 e5 the king and queen have moves too.
    EXPECT_EQ(lines[24], "a2a3: 1");
    EXPECT_EQ(lines[52], "e1e2: 1");
    EXPECT_EQ(lines[54], "Nodes searched: 29");
    EXPECT_EQ(lines.back(), "readyok");

    auto one = runEngine({"go", "perft", "1"}, {});
    EXPECT_TRUE(contains(one, "Nodes searched: 20"));
}

TEST(CommandLoop, GoPerftIgnoresGarbledDepth) {
    auto lines = runEngine({}, {"go perft x", "go perft", "go perft -3", "isready"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "readyok");
}

TEST(CommandLoop, Chess960CastlingIsKingTakesRook) {
    auto lines = runEngine({}, {"setoption name UCI_Chess960 value true",
                                "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1", "go perft 1",
                                "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1 moves e1g1", "d",
                                "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1 moves e1h1", "d"});
    EXPECT_TRUE(contains(lines, "e1h1: 1"));
    EXPECT_TRUE(contains(lines, "e1a1: 1"));
    EXPECT_FALSE(contains(lines, "e1g1: 1"));
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1"));  // e1g1 is no move here
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"));
}
