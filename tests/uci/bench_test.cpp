#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "uci/bench.h"

using namespace Brantoxel;

namespace {

long countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

} // namespace

TEST(Bench, DefaultCommandList) {
    auto commands = benchCommands("", "unused");
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "setoption name Threads value 1");
    EXPECT_EQ(commands[1], "setoption name Hash value 16");
    EXPECT_EQ(commands[2], "ucinewgame");
    EXPECT_EQ(commands[3], "setoption name UCI_Chess960 value false");
    EXPECT_EQ(commands[4], "setoption name Use NNUE value false");
    EXPECT_EQ(commands[5], "position fen " + defaultBenchLines()[1]);
    EXPECT_EQ(commands[6], "go depth 13");
    EXPECT_EQ(commands[7], "setoption name Use NNUE value true");
    EXPECT_EQ(countPrefix(commands, "go "), 47);
    EXPECT_EQ(countPrefix(commands, "position fen "), 47);
    EXPECT_EQ(defaultBenchLines().size(), 50u);
    EXPECT_EQ(commands.back(), "setoption name Use NNUE value true");
}

TEST(Bench, ArgumentsChooseSourceLimitAndEvaluation) {
    auto current = benchCommands("32 2 5 current nodes classical", "8/8/8/8/8/6k1/6p1/6K1 w - - 0 1");
    std::vector<std::string> expected = {"setoption name Threads value 2", "setoption name Hash value 32", "ucinewgame",
                                         "setoption name Use NNUE value false",
                                         "position fen 8/8/8/8/8/6k1/6p1/6K1 w - - 0 1", "go nodes 5",
                                         "setoption name Use NNUE value true"};
    EXPECT_EQ(current, expected);

    auto evals = benchCommands("16 1 1 default eval NNUE", "");
    EXPECT_EQ(countPrefix(evals, "eval"), 47);
    EXPECT_EQ(countPrefix(evals, "go "), 0);
    EXPECT_EQ(countPrefix(evals, "setoption name Use NNUE value false"), 0);

    auto neither = benchCommands("16 1 1 current depth other", "fen");
    EXPECT_EQ(countPrefix(neither, "setoption name Use NNUE"), 1);
}

TEST(Bench, PositionFileKeepsSetoptionLines) {
    std::string path = testing::TempDir() + "bench_positions.txt";
    {
        std::ofstream out(path);
        out << "setoption name Hash value 4\n\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n8/8/8/8/8/6k1/6p1/6K1 b - - 0 1\n";
    }
    auto commands = benchCommands("16 1 3 " + path, "");
    std::remove(path.c_str());
    std::vector<std::string> expected = {"setoption name Threads value 1",
                                         "setoption name Hash value 16",
                                         "ucinewgame",
                                         "setoption name Hash value 4",
                                         "setoption name Use NNUE value false",
                                         "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
                                         "go depth 3",
                                         "setoption name Use NNUE value true",
                                         "position fen 8/8/8/8/8/6k1/6p1/6K1 b - - 0 1",
                                         "go depth 3",
                                         "setoption name Use NNUE value true"};
    EXPECT_EQ(commands, expected);
}
