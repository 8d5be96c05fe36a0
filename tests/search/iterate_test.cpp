// The search through the real binary, as a GUI drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/engine_process.h"

using namespace Brantoxel::Testing;
using Millis = EngineProcess::Millis;

namespace {

// What a search may cost after its limit, in processor milliseconds:
// instrumented builds (ThreadSanitizer above all) run many times slower, and
// the margin stretches by BRANTOXEL_TIMING_SLACK there.
long long marginMs() {
    const char* text = std::getenv("BRANTOXEL_TIMING_SLACK");
    long long factor = text ? std::atoll(text) : 1;
    return 500 * (factor > 0 ? factor : 1);
}

// The engine's processor time in milliseconds. With one search thread it
// never runs ahead of the engine's own clock, and it stands still while the
// engine waits for a processor, so a bound on it holds however busy the
// machine is; the wall clock of the test would not.
long long cpuMs(const EngineProcess& engine) { return (long long)(engine.cpuSeconds() * 1000); }

// Start-up (tables, network, hash) is over once the engine has answered.
void waitUntilReady(EngineProcess& engine) {
    engine.send("isready");
    engine.readUntilLine("readyok");
}

bool isBestMove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }
bool isCurrMove(const std::string& line) { return line.find(" currmove ") != std::string::npos; }

std::vector<std::string> reportLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("info depth ", 0) == 0 && !isCurrMove(l)) out.push_back(l);
    return out;
}

std::string word(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        if (w == key && in >> w) return w;
    return "";
}

std::string bestMoveOf(const std::vector<std::string>& lines) {
    return lines.empty() || !isBestMove(lines.back()) ? "" : word(lines.back(), "bestmove");
}

// The legal moves of a position, from the engine's own perft 1 listing.
std::set<std::string> legalMoves(EngineProcess& engine, const std::string& position) {
    engine.send(position);
    engine.send("go perft 1");
    std::set<std::string> moves;
    for (const auto& l : engine.readUntil([](const std::string& s) { return s.rfind("Nodes searched", 0) == 0; })) {
        auto colon = l.find(':');
        if (colon != std::string::npos && l.rfind("Nodes", 0) != 0) moves.insert(l.substr(0, colon));
    }
    return moves;
}

struct Search {
    std::vector<std::string> lines;
    long long cpuMs;  // the engine's processor time from "go" to the best move
};

// Runs one "go" and waits for its best move.
Search go(EngineProcess& engine, const std::string& command) {
    long long before = cpuMs(engine);
    engine.send(command);
    Search s;
    s.lines = engine.readUntil(isBestMove);
    s.cpuMs = cpuMs(engine) - before;
    return s;
}

const std::regex ReportLine(
    "info depth \\d+ seldepth \\d+ multipv \\d+ score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)? "
    "nodes \\d+ nps \\d+( hashfull \\d+)? tbhits \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][nbrq]?)+");

} // namespace

TEST(Search, DepthLimitReportsEveryIterationAndALegalMove) {
    for (int threads : {1, 2, 4}) {
        EngineProcess engine;
        engine.send("setoption name Threads value " + std::to_string(threads));
        auto legal = legalMoves(engine, "position startpos moves e2e4 c7c5");
        Search s = go(engine, "go depth 7");
        auto reports = reportLines(s.lines);
        ASSERT_FALSE(reports.empty());
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_TRUE(std::regex_match(reports[i], ReportLine)) << reports[i];
            EXPECT_EQ(word(reports[i], "depth"), std::to_string(i + 1)) << reports[i];
        }
        EXPECT_EQ(word(reports.back(), "depth"), "7");
        EXPECT_TRUE(legal.count(bestMoveOf(s.lines))) << s.lines.back();
        // The best move heads the last reported line.
        EXPECT_EQ(word(reports.back(), "pv"), bestMoveOf(s.lines));
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0);
    }
}

// Each limit stops the search by the time manager's own rule: at the move
// time, or past the hard budget of the clock (its value for this position,
// ply 2, in the table). The bound is on the engine's processor time, which
// the engine's clock bounds in turn.
TEST(Search, LimitsStopWithinTheirBudgets) {
    struct Row {
        std::string go;
        long long budgetMs;
    };
    const Row rows[] = {
        {"go movetime 300", 300},
        // Sudden death: 4.17 times a soft budget of 17 ms.
        {"go wtime 1500 btime 1500", 70},
        // 5.9 times a soft budget of 193 ms.
        {"go wtime 6000 btime 6000 winc 100 binc 100 movestogo 40", 1138},
        // One move to go: most of the clock, but never past 80 % of it.
        {"go wtime 1000 btime 1000 movestogo 1", 790},
    };
    for (const Row& row : rows) {
        EngineProcess engine;
        engine.send("position startpos moves d2d4 d7d5");
        waitUntilReady(engine);
        Search s = go(engine, row.go);
        ASSERT_TRUE(!s.lines.empty() && isBestMove(s.lines.back())) << row.go;
        EXPECT_LT(s.cpuMs, row.budgetMs + marginMs()) << row.go;
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0);
    }

    // A node limit is counted, not timed.
    EngineProcess engine;
    engine.send("position startpos moves d2d4 d7d5");
    Search s = go(engine, "go nodes 30000");
    ASSERT_TRUE(!s.lines.empty() && isBestMove(s.lines.back()));
    auto reports = reportLines(s.lines);
    ASSERT_FALSE(reports.empty());
    EXPECT_LE(std::stoll(word(reports.back(), "nodes")), 30000 + 2000) << reports.back();
}

// "stop" and "ponderhit" end the wait at once: a best move before them is
// wrong however long the search has run, and after them the engine spends
// next to nothing before answering.
TEST(Search, InfiniteAndPonderWaitForTheGui) {
    struct Row {
        std::string go, release;
    };
    const Row rows[] = {
        {"go infinite", "stop"},
        {"go depth 2 infinite", "stop"},
        {"go ponder wtime 200 btime 200", "ponderhit"},
        {"go ponder depth 3", "stop"},
    };
    for (const Row& row : rows) {
        EngineProcess engine;
        engine.send("position startpos");
        waitUntilReady(engine);
        engine.send(row.go);
        auto early = engine.readUntil(isBestMove, Millis(700));
        EXPECT_TRUE(early.empty() || !isBestMove(early.back())) << row.go;
        engine.send(row.release);
        // Read after sending: a test held up between the two steps cannot
        // charge the engine for the search it was still asked to run.
        long long before = cpuMs(engine);
        auto rest = engine.readUntil(isBestMove);
        ASSERT_TRUE(!rest.empty() && isBestMove(rest.back())) << row.go;
        EXPECT_LT(cpuMs(engine) - before, marginMs()) << row.go;
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0);
    }
}

// A command that must wait for the search, sent while the search waits for
// "stop" or "ponderhit" or has no limit that would end it, ends that search
// instead of hanging the engine. A depth the iterations never reach (an
// overlong number reads as the largest depth) and a mate goal no score meets
// are no limit either.
TEST(Search, WaitingCommandsEndASearchOnlyTheGuiCouldEnd) {
    const std::pair<std::string, std::string> rows[] = {
        {"go infinite", "go depth 1"},
        {"go", "go depth 1"},
        {"go depth 0", "setoption name Hash value 2"},
        {"go depth 99999999999999999999", "go depth 1"},
        {"go depth 1000", "setoption name Hash value 2"},
        {"go mate -3", "ucinewgame"},
        {"go ponder wtime 100000 btime 100000", "go depth 1"},
        {"go infinite", "ucinewgame"},
        {"go ponder depth 2", "setoption name Threads value 2"},
        {"go infinite", "setoption name Hash value 2"},
        {"go infinite", "setoption name Use NNUE value false"},
    };
    for (const auto& [first, second] : rows) {
        EngineProcess engine;
        engine.send(first);
        // Every row's search gets this far, the depth-limited ones included.
        engine.readUntil([](const std::string& l) { return l.rfind("info depth 2 ", 0) == 0; });
        engine.send(second);
        if (second.rfind("go", 0) == 0) {
            // The first search's move, then the second search's.
            int moves = 0;
            auto lines = engine.readUntil([&](const std::string& l) { return isBestMove(l) && ++moves == 2; });
            EXPECT_EQ(moves, 2) << first;
        } else {
            engine.send("isready");
            auto lines = engine.readUntilLine("readyok");
            ASSERT_FALSE(lines.empty()) << first << " / " << second;
            EXPECT_EQ(lines.back(), "readyok") << first << " / " << second;
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isBestMove), 1) << first << " / " << second;
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0) << first << " / " << second;
    }
}

TEST(Search, QuitDuringSearchPrintsTheMoveAndExitsCleanly) {
    EngineProcess engine;
    engine.send("setoption name Threads value 2");
    engine.send("go infinite");
    engine.readUntil([](const std::string& l) { return l.rfind("info depth 5 ", 0) == 0; });
    engine.send("quit");
    auto rest = engine.readAll();
    EXPECT_EQ(engine.wait(), 0);
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(isBestMove(rest.back()));
}

TEST(Search, MultiPvReportsSeveralLinesPerDepth) {
    EngineProcess engine;
    engine.send("setoption name MultiPV value 3");
    Search s = go(engine, "go depth 6");
    auto reports = reportLines(s.lines);
    std::set<std::string> firstMoves;
    for (int depth = 1; depth <= 6; ++depth) {
        std::vector<std::string> atDepth;
        for (const auto& r : reports)
            if (word(r, "depth") == std::to_string(depth)) atDepth.push_back(r);
        ASSERT_EQ(atDepth.size(), 3u) << "depth " << depth;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(word(atDepth[i], "multipv"), std::to_string(i + 1));
        if (depth == 6)
            for (const auto& r : atDepth) firstMoves.insert(word(r, "pv"));
    }
    EXPECT_EQ(firstMoves.size(), 3u);

    // With a single legal move there is a single line.
    engine.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1");
    reports = reportLines(go(engine, "go depth 3").lines);
    for (const auto& r : reports) EXPECT_EQ(word(r, "multipv"), "1") << r;
}

TEST(Search, SearchmovesRestrictTheRoot) {
    EngineProcess engine;
    Search s = go(engine, "go depth 6 searchmoves a2a3 h2h4");
    std::string best = bestMoveOf(s.lines);
    EXPECT_TRUE(best == "a2a3" || best == "h2h4") << best;
    for (const auto& r : reportLines(s.lines)) {
        std::string first = word(r, "pv");
        EXPECT_TRUE(first == "a2a3" || first == "h2h4") << r;
    }
    // Naming no legal move leaves nothing to search.
    s = go(engine, "go depth 6 searchmoves e2e5");
    ASSERT_GE(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[s.lines.size() - 2], "info depth 0 score cp 0");
    EXPECT_EQ(s.lines.back(), "bestmove (none)");
}

// Numbers at the edges of their fields, each with a limit that ends the
// search: none may overflow the time plan or the mate test.
TEST(Search, ExtremeLimitNumbersStillGiveAMove) {
    const char* commands[] = {
        "go mate 2147483647 depth 3",
        "go mate -2147483648 depth 3",
        "go wtime 9223372036854775807 btime 9223372036854775807 winc 9223372036854775807 movestogo 1 depth 3",
        "go wtime -9223372036854775808 winc -9223372036854775808 movestogo -2147483648",
    };
    EngineProcess engine;
    for (const char* command : commands) {
        Search s = go(engine, command);
        EXPECT_FALSE(bestMoveOf(s.lines).empty()) << command;
    }
    engine.send("setoption name nodestime value 10000");
    engine.send("setoption name Slow Mover value 10");
    Search s = go(engine, "go wtime 9223372036854775807 winc 9223372036854775807 nodes 2000");
    EXPECT_FALSE(bestMoveOf(s.lines).empty());
    // A new game resets the node allowance; a negative clock starts it below
    // zero, and the least time left rounds to nothing with this mover.
    engine.send("ucinewgame");
    s = go(engine, "go wtime -100");
    EXPECT_FALSE(bestMoveOf(s.lines).empty());
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

TEST(Search, FinishedGamesAtTheRoot) {
    const struct {
        std::string fen, report;
    } rows[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},  // checkmated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},    // stalemate
    };
    for (const auto& row : rows) {
        EngineProcess engine;
        engine.send("position fen " + row.fen);
        Search s = go(engine, "go depth 5");
        ASSERT_GE(s.lines.size(), 2u) << row.fen;
        EXPECT_EQ(s.lines[s.lines.size() - 2], row.report);
        EXPECT_EQ(s.lines.back(), "bestmove (none)");
        EXPECT_TRUE(reportLines(s.lines).size() == 1) << row.fen;
    }
}

TEST(Search, GoMateStopsAtTheMate) {
    for (std::string fen : {"8/8/7k/8/8/8/1R6/R5K1 w - - 0 1", "k7/8/8/3K4/8/8/8/7Q w - - 0 1"}) {
        EngineProcess engine;
        engine.send("position fen " + fen);
        Search s = go(engine, "go mate 3");
        auto reports = reportLines(s.lines);
        ASSERT_FALSE(reports.empty()) << fen;
        // The search ends with the iteration that proved the mate.
        EXPECT_NE(reports.back().find(" score mate 3 "), std::string::npos) << reports.back();
        EXPECT_EQ(word(reports.back(), "pv"), bestMoveOf(s.lines));
        EXPECT_LT(std::stoi(word(reports.back(), "depth")), 20) << reports.back();
    }
}

// Small positions that show a fault in the search if it misses them, each
// solved well inside the node budget.
TEST(Search, TacticalAndEndgameSanity) {
    const struct {
        std::string position, best, score;  // score: expected prefix of the score text
    } rows[] = {
        {"position fen 7k/8/8/8/8/8/1R6/R5K1 w - - 0 1", "a1a7", "mate 2"},
        {"position fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "f3f7", "mate 1"},
        {"position fen 8/8/8/8/7k/8/1R6/R5K1 w - - 0 1", "b2g2", "mate 3"},
        {"position fen k7/8/8/8/4K3/8/8/7Q w - - 0 1", "h1b1", "mate 4"},
        // Two queens down, but one rook move repeats the position a third time.
        {"position fen k7/8/8/8/8/1qq5/8/6RK w - - 0 1 moves g1g2 a8b8 g2g1 b8a8 g1g2 a8b8 g2g1 b8a8", "g1g2",
         "cp 0"},
    };
    for (const auto& row : rows) {
        EngineProcess engine;
        engine.send(row.position);
        Search s = go(engine, "go nodes 400000");
        auto reports = reportLines(s.lines);
        ASSERT_FALSE(reports.empty()) << row.position;
        EXPECT_EQ(bestMoveOf(s.lines), row.best) << row.position;
        std::string last = reports.back();
        EXPECT_NE(last.find(" score " + row.score + " "), std::string::npos) << last;
    }

    // A lone queen wins: the score says so and the queen is never given up.
    EngineProcess engine;
    engine.send("position fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1");
    auto reports = reportLines(go(engine, "go nodes 200000").lines);
    ASSERT_FALSE(reports.empty());
    std::string score = reports.back().substr(reports.back().find(" score ") + 7);
    bool winning = score.rfind("mate ", 0) == 0 ? score[5] != '-' : std::stoi(score.substr(3)) > 500;
    EXPECT_TRUE(winning) << reports.back();
}

TEST(Search, TablebaseRootsReportTheirResult) {
    const struct {
        std::string fen, score;
    } rows[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", "cp 15265"},        // KRvK: won
        {"8/2r5/8/4k3/8/8/8/KQ6 w - - 0 1", "cp 15265"},      // KQvKR: won
        {"8/8/8/4k3/8/2b5/8/KR6 w - - 0 1", "cp 0"},          // KRvKB: drawn
    };
    for (const auto& row : rows) {
        EngineProcess engine;
        engine.send("setoption name SyzygyPath value " + std::string(BRANTOXEL_TEST_DATA) + "/syzygy");
        engine.send("position fen " + row.fen);
        auto reports = reportLines(go(engine, "go depth 8").lines);
        ASSERT_FALSE(reports.empty()) << row.fen;
        for (const auto& r : reports) {
            EXPECT_NE(r.find(" score " + row.score + " nodes "), std::string::npos) << r;
            EXPECT_NE(word(r, "tbhits"), "0") << r;
        }
    }
}
