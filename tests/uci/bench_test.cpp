/*
 * Tests the bench at two levels. benchCommands turns an argument string and a current FEN into a
 * list of UCI commands, which is compared in process without running a search. The later tests
 * start the real engine as a child process and check its exit code, its search output or the
 * position headers and closing report it writes to standard error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "e2e/engine_process.h"
#include "uci/bench.h"

using namespace Brantoxel;

namespace {

// Test runs may share a machine; a per-process name keeps their files apart.
std::string uniqueTempPath(const std::string& stem) {
    return testing::TempDir() + stem + "-" + std::to_string(getpid()) + ".txt";
}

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
    // Entry 0 of the default list is an option line, passed through as commands[3], so the first
    // position is entry 1. Of the 50 entries, 47 are positions and the other 3 give no go.
    EXPECT_EQ(commands[5], "position fen " + defaultBenchLines()[1]);
    EXPECT_EQ(commands[6], "go depth 13");
    EXPECT_EQ(commands[7], "setoption name Use NNUE value true");
    EXPECT_EQ(countPrefix(commands, "go "), 47);
    EXPECT_EQ(countPrefix(commands, "position fen "), 47);
    EXPECT_EQ(defaultBenchLines().size(), 50u);
    EXPECT_EQ(commands.back(), "setoption name Use NNUE value true");
}

TEST(Bench, ArgumentsChooseSourceLimitAndEvaluation) {
    // The arguments go by place: hash 32, threads 2, limit 5, position source, limit type,
    // evaluation. Threads comes out first although hash is given first, and the closing command
    // turns NNUE back on after a classical run.
    auto current = benchCommands("32 2 5 current nodes classical", "8/8/8/8/8/6k1/6p1/6K1 w - - 0 1");
    std::vector<std::string> expected = {"setoption name Threads value 2", "setoption name Hash value 32", "ucinewgame",
                                         "setoption name Use NNUE value false",
                                         "position fen 8/8/8/8/8/6k1/6p1/6K1 w - - 0 1", "go nodes 5",
                                         "setoption name Use NNUE value true"};
    EXPECT_EQ(current, expected);

    // With eval as the limit type each position gets an eval command in place of go, which leaves
    // nothing to carry the limit of 1.
    auto evals = benchCommands("16 1 1 default eval NNUE", "");
    EXPECT_EQ(countPrefix(evals, "eval"), 47);
    EXPECT_EQ(countPrefix(evals, "go "), 0);
    EXPECT_EQ(countPrefix(evals, "setoption name Use NNUE value false"), 0);

    // The word other names no evaluation, so nothing is switched before the position and the one
    // line counted is the closing one.
    auto neither = benchCommands("16 1 1 current depth other", "fen");
    EXPECT_EQ(countPrefix(neither, "setoption name Use NNUE"), 1);
}

TEST(Bench, PositionFileKeepsSetoptionLines) {
    std::string path = uniqueTempPath("bench_positions");
    {
        // The inner scope closes the stream, so the whole text is written out before benchCommands
        // opens the file.
        std::ofstream out(path);
        out << "setoption name Hash value 4\n\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n8/8/8/8/8/6k1/6p1/6K1 b - - 0 1\n";
    }
    auto commands = benchCommands("16 1 3 " + path, "");
    std::remove(path.c_str());
    // The blank line vanishes. The option line is copied in its place, without a go, and does not
    // count as a position: the first FEN after it still starts the alternation with false.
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

// Through the real binary, as a user runs it from the command line.

namespace {

// Blank lines are kept, and the final newline adds no empty entry, so back() is the last line the
// engine wrote.
std::vector<std::string> errorLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The label is 18 characters long, hence substr(18). If no line carries it the result is the
// largest value, which cannot pass for the zero that an eval run reports.
uint64_t reportedNodes(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        if (line.rfind("Nodes searched  : ", 0) == 0) return std::stoull(line.substr(18));
    return ~0ULL;
}

} // namespace

TEST(BenchCommand, NumbersEveryDefaultPositionAndReportsOnStandardError) {
    Testing::EngineProcess engine({"bench", "16", "1", "1"});
    auto out = engine.readAll();
    ASSERT_EQ(engine.wait(), 0);
    auto err = errorLines(engine.errorOutput());
    std::vector<std::string> positions;
    for (const auto& line : err)
        if (line.rfind("Position: ", 0) == 0) positions.push_back(line);
    ASSERT_EQ(positions.size(), 47u);
    EXPECT_EQ(positions.front(), "Position: 1/47 (" + defaultBenchLines()[1] + ")");
    EXPECT_EQ(positions.back().substr(0, 16), "Position: 47/47 ");
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }),
              47);
    ASSERT_GE(err.size(), 4u);
    EXPECT_EQ(err[err.size() - 4], "===========================");
    EXPECT_EQ(err[err.size() - 3].rfind("Total time (ms) : ", 0), 0u);
    EXPECT_GT(reportedNodes(err), 0u);
    EXPECT_EQ(err.back().rfind("Nodes/second    : ", 0), 0u);
}

// OpenBench runs `brantoxel bench` with standard error joined to standard
// output and takes the last lines that name nodes and nodes per second: the
// report must come last, after every search line. The full default run, so
// only in the optimised build.
TEST(BenchSlow, DefaultRunEndsWithTheNodeCountAndSpeed) {
    // The callback makes descriptor 2 a copy of descriptor 1, so readAll returns the report
    // together with the search lines.
    Testing::EngineProcess engine({"bench"}, [] { dup2(1, 2); });
    auto lines = engine.readAll(std::chrono::minutes(10));
    ASSERT_EQ(engine.wait(), 0);
    ASSERT_GE(lines.size(), 6u);
    // Something must follow the label, and it must be digits to the end of the line: a value of
    // 12k fails, and so does a bare label.
    auto numberAfter = [](const std::string& line, const std::string& label) {
        return line.rfind(label, 0) == 0 && line.size() > label.size() &&
               line.find_first_not_of("0123456789", label.size()) == std::string::npos;
    };
    // Counted from the end: last bestmove, blank line, rule, time, nodes, speed. The check for six
    // lines keeps n - 6 from wrapping round.
    const size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "===========================");
    EXPECT_TRUE(numberAfter(lines[n - 3], "Total time (ms) : ")) << lines[n - 3];
    EXPECT_TRUE(numberAfter(lines[n - 2], "Nodes searched  : ")) << lines[n - 2];
    EXPECT_TRUE(numberAfter(lines[n - 1], "Nodes/second    : ")) << lines[n - 1];
    EXPECT_EQ(lines[n - 5], "") << "a blank line before the report";
    EXPECT_EQ(lines[n - 6].rfind("bestmove ", 0), 0u) << lines[n - 6];
}

TEST(BenchCommand, CurrentPositionOnceAndEvalForEveryPosition) {
    Testing::EngineProcess engine;
    engine.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.send("bench 16 1 5 current");
    engine.send("isready");
    engine.readUntilLine("readyok");
    engine.send("bench 16 1 1 current depth eval");
    engine.send("quit");
    engine.readAll();
    ASSERT_EQ(engine.wait(), 0);
    auto err = errorLines(engine.errorOutput());
    // Each bench prints one header, so two runs on the current position give two.
    EXPECT_EQ(std::count(err.begin(), err.end(), "Position: 1/1 (4k3/8/8/8/8/8/4P3/4K3 w - - 0 1)"), 2);

    auto evals = Testing::runEngine({"bench", "16", "1", "1", "default", "eval"}, {});
    EXPECT_EQ(std::count_if(evals.begin(), evals.end(),
                            [](const std::string& l) { return l.rfind("Final evaluation", 0) == 0; }),
              47);
}

TEST(BenchCommand, EvalRunsReportZeroNodes) {
    Testing::EngineProcess engine({"bench", "16", "1", "1", "default", "eval"});
    engine.readAll();
    ASSERT_EQ(engine.wait(), 0);
    // Nothing is searched, yet the line must still be printed, with 0.
    EXPECT_EQ(reportedNodes(errorLines(engine.errorOutput())), 0u);
}

TEST(BenchCommand, UnreadableFileEndsTheProcess) {
    // The fourth argument is neither default nor current, so it is opened as a file. The
    // comparison of standard error is exact: no header or report may come with the message.
    Testing::EngineProcess engine({"bench", "16", "1", "13", "no-such-file"});
    engine.readAll();
    EXPECT_EQ(engine.wait(), 1);
    EXPECT_EQ(engine.errorOutput(), "Unable to open file no-such-file\n");
}

TEST(BenchCommand, UserFileWithOptionLines) {
    std::string path = uniqueTempPath("bench_user");
    {
        std::ofstream out(path);
        out << "setoption name MultiPV value 2\n4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n";
    }
    auto out = Testing::runEngine({"bench", "16", "1", "3", path}, {});
    std::remove(path.c_str());
    // The option must still hold when the position is searched. The space after 3 keeps depth 30
    // out, and the second line of depth 3 may appear just once.
    long multipv2 = std::count_if(out.begin(), out.end(), [](const std::string& l) {
        return l.rfind("info depth 3 ", 0) == 0 && l.find(" multipv 2 ") != std::string::npos;
    });
    EXPECT_EQ(multipv2, 1);
}
