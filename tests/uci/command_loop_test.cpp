#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <regex>

#include "core/arch.h"
#include "e2e/engine_process.h"
#include "support/game.h"
#include "uci/command_loop.h"

using namespace Brantoxel;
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

    // The arguments form one command line, each followed by a space.
    auto unknown = runEngine({"xyzzy", "a", "b"}, {"isready"});
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[1], "Unknown command: xyzzy a b ");
}

TEST(CommandLoop, ArgumentsThatAreWholeCommandsRunOneByOne) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> commands;
    };
    const Row rows[] = {
        {{"bench", "16", "1", "13"}, {"bench 16 1 13 "}},
        {{"go depth 1"}, {"go depth 1"}},
        {{"genfens 4 seed 1 book None ", "quit"}, {"genfens 4 seed 1 book None ", "quit"}},
        {{"setoption name UCI_Chess960 value true", "d"}, {"setoption name UCI_Chess960 value true", "d"}},
        {{"d", "go depth 1"}, {"d go depth 1 "}},
        {{}, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(argumentCommands(row.args), row.commands) << row.args.size();

    // No line is read from standard input, and "quit" ends the list.
    auto lines = runEngine({"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40", "d", "quit", "d"}, {"d"});
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Fen: ", 0) == 0; }),
              1);
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/4P3/4K3 b - - 5 40"));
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
    // The instruction sets of the build's level, then the level by name.
    const std::string baseline = Arch::HasNeon ? " NEON" : " SSE2";
    EXPECT_EQ(lines[3].rfind("Compilation settings include:  64bit" + baseline, 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(std::string(", level ") + Arch::Level), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find(" POPCNT") != std::string::npos, Arch::HasPopcnt) << lines[3];
    EXPECT_EQ(lines[3].find(" AVX2") != std::string::npos, Arch::HasAvx2) << lines[3];
    EXPECT_EQ(lines[4].rfind("__VERSION__ macro expands to: ", 0), 0u);
}

TEST(CommandLoop, PositionMovesStopAtFirstIllegalMove) {
    auto lines = runEngine({}, {"position startpos moves e2e4 e7e5 e1e1 g1f3", "d",
                                "position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1g1 e8d7", "d"});
    EXPECT_TRUE(contains(lines, "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"));
    EXPECT_TRUE(contains(lines, "Fen: 8/3k4/8/8/8/8/8/R4RK1 w - - 2 2"));
}

TEST(CommandLoop, GoPerftPrintsEachRootMoveThenTheTotal) {
    // The count runs on the main search thread, so each one is awaited
    // before the next command.
    EngineProcess engine;
    auto isTotal = [](const std::string& l) { return l.rfind("Nodes searched: ", 0) == 0; };
    engine.send("go perft 2");
    auto lines = engine.readUntil(isTotal);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[1], "a2a3: 20");
    EXPECT_EQ(lines[20], "g1h3: 20");
    EXPECT_EQ(lines[21], "");
    EXPECT_EQ(lines[22], "Nodes searched: 400");
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("go perft 1");
    lines = engine.readUntil(isTotal);
    // After 1.e4 e5 the king and queen have moves too.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "a2a3: 1");
    EXPECT_EQ(lines[29], "e1e2: 1");
    EXPECT_EQ(lines[31], "Nodes searched: 29");
    engine.send("isready");
    EXPECT_EQ(engine.readUntilLine("readyok"), (std::vector<std::string>{"", "readyok"}));

    auto one = runEngine({"go", "perft", "1"}, {});
    EXPECT_TRUE(contains(one, "Nodes searched: 20"));
}

// "stop" ends a count at once (a GUI waits for its answer): the moves
// counted whole so far, then a total that says it was stopped, which the
// finished total's form ("Nodes searched: <n>" alone) does not match.
TEST(CommandLoop, StopEndsGoPerftWithWhatItCounted) {
    EngineProcess engine;
    engine.send("go perft 7");  // billions of paths: seconds on any build
    const std::regex moveLine("[a-h][1-8][a-h][1-8]: (\\d+)");
    auto first = engine.readUntil([&](const std::string& l) { return std::regex_match(l, moveLine); });
    ASSERT_FALSE(first.empty());
    engine.send("stop");
    double before = engine.cpuSeconds();
    auto lines = engine.readUntil([](const std::string& l) { return l.rfind("Nodes searched: ", 0) == 0; });
    double after = engine.cpuSeconds();
    lines.insert(lines.begin(), first.begin(), first.end());
    ASSERT_GE(lines.size(), 3u);

    std::smatch total;
    ASSERT_TRUE(std::regex_match(lines.back(), total,
                                 std::regex("Nodes searched: (\\d+) \\(stopped after (\\d+) of 20 moves\\)")))
        << lines.back();
    EXPECT_EQ(lines[lines.size() - 2], "");
    uint64_t sum = 0;
    size_t counted = 0;
    for (const std::string& l : lines)
        if (std::smatch count; std::regex_match(l, count, moveLine)) {
            sum += std::stoull(count[1]);
            ++counted;
        }
    EXPECT_EQ(total[1], std::to_string(sum));
    EXPECT_EQ(total[2], std::to_string(counted));
    EXPECT_LT(counted, 20u);
    // One root move of this count takes the better part of a second even
    // optimised; the flag is read far more often than that.
    EXPECT_LT(after - before, 0.5) << lines.back();

    engine.send("isready");
    EXPECT_EQ(engine.readUntilLine("readyok"), (std::vector<std::string>{"", "readyok"}));
    engine.send("go perft 2");
    EXPECT_EQ(engine.readUntil([](const std::string& l) { return l.rfind("Nodes searched: ", 0) == 0; }).back(),
              "Nodes searched: 400");
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

TEST(CommandLoop, GoPerftWithAGarbledDepthIsAPlainSearch) {
    // The unreadable number ends the limits; what is left is "go".
    for (std::string command : {"go perft x", "go perft"}) {
        EngineProcess engine;
        engine.send(command);
        engine.send("stop");
        auto lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
        ASSERT_FALSE(lines.empty()) << command;
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << command;
        for (const auto& l : lines) EXPECT_EQ(l.find("Nodes searched"), std::string::npos) << command;
    }
}

// Depths past the deepest line, and below one ply, which would otherwise be
// counted as one ply, are refused without a count.
TEST(CommandLoop, GoPerftOutsideItsDepthsIsRefused) {
    EngineProcess engine;
    auto isTotal = [](const std::string& l) { return l.rfind("Nodes searched: ", 0) == 0; };
    const std::pair<std::string, std::string> rows[] = {
        {"247", "at most 246"}, {"100000", "at most 246"}, {"2147483647", "at most 246"},
        {"-1", "at least 1"},   {"-2147483648", "at least 1"},
    };
    for (const auto& [depth, bound] : rows) {
        engine.send("go perft " + depth);
        engine.send("isready");
        auto lines = engine.readUntilLine("readyok");
        EXPECT_TRUE(contains(lines, "info string Invalid perft depth: " + bound)) << depth;
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), isTotal)) << depth;
    }
    // The game is kept, and the deepest depth allowed is counted.
    engine.send("go perft 1");
    EXPECT_EQ(engine.readUntil(isTotal).back(), "Nodes searched: 20");
    engine.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    engine.send("go perft 246");
    EXPECT_EQ(engine.readUntil(isTotal).back(), "Nodes searched: 0");
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

TEST(CommandLoop, WindowsLineEndsAreAccepted) {
    auto lines = runEngine({}, {"isready\r", "xyzzy a\r", "position startpos moves e2e4\r", "d\r",
                                "setoption name Foo\r"});
    EXPECT_TRUE(contains(lines, "readyok"));
    EXPECT_TRUE(contains(lines, "Unknown command: xyzzy a"));
    EXPECT_TRUE(contains(lines, "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    EXPECT_TRUE(contains(lines, "No such option: Foo"));
}

// Every option text, the tables and the network are read by a running
// search, so "setoption" waits for it; a search that only "stop" could end
// is ended first, so its move precedes the reply.
TEST(CommandLoop, SetOptionWaitsForTheSearch) {
    const struct {
        std::string go, command;
        int bestMoves;
    } rows[] = {
        {"go infinite", "setoption name MultiPV value 2", 1},
        {"go infinite", "setoption name UCI_ShowWDL value true", 1},
        {"go infinite", "setoption name No Such Thing value 1", 1},
        {"go nodes 20000", "setoption name Skill Level value 3", 1},
        {"go infinite", "bench 16 1 1 current infinite", 2},
    };
    auto isBestMove = [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; };
    EngineProcess engine;
    for (const auto& row : rows) {
        engine.send(row.go);
        engine.send(row.command);
        engine.send("isready");
        auto lines = engine.readUntilLine("readyok");
        ASSERT_EQ(lines.back(), "readyok") << row.command;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isBestMove), row.bestMoves) << row.command;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

// Commands that only look at or replace the loop's own game leave a running
// search alone: it goes on with the root it was given.
TEST(CommandLoop, GameCommandsDuringASearchLeaveItRunning) {
    EngineProcess engine;
    engine.send("position startpos");
    engine.send("go infinite");
    for (const char* command : {"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "flip", "d", "isready"})
        engine.send(command);
    auto lines = engine.readUntilLine("readyok");
    ASSERT_EQ(lines.back(), "readyok");
    EXPECT_TRUE(contains(lines, "Fen: 4k3/4p3/8/8/8/8/8/4K3 w - - 0 1"));
    for (const auto& l : lines) EXPECT_NE(l.rfind("bestmove ", 0), 0u) << l;
    engine.send("stop");
    auto rest = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
    ASSERT_FALSE(rest.empty());
    // A move of the start position: a white piece leaves rank 1 or 2.
    const std::string& best = rest.back();
    ASSERT_GE(best.size(), 13u) << best;
    EXPECT_TRUE(best[10] == '1' || best[10] == '2') << best;
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

// The search keeps the records it was given. A position set up with an
// en-passant square links its record to one built for the capture's tests;
// setting up other positions meanwhile must not take that away from the
// search, which reads it whenever it tries the capture at the root. A game
// flipped after its moves has such a record too, at the end of its moves.
TEST(CommandLoop, NewPositionsDuringASearchLeaveItsRecordsAlone) {
    const std::vector<std::string> setUps[] = {
        {"position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
        {"position startpos moves e2e4 d7d5 e4e5 f7f5", "flip"},
    };
    auto depthOf = [](const std::string& l) { return l.rfind("info depth ", 0) == 0 ? std::atoi(l.c_str() + 11) : 0; };
    for (const auto& setUp : setUps) {
        EngineProcess engine;
        for (const std::string& command : setUp) engine.send(command);
        engine.send("go infinite");
        engine.readUntil([&](const std::string& l) { return depthOf(l) >= 3; });
        for (int i = 0; i < 50; ++i) {
            engine.send("position fen rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 2");
            engine.send("position startpos moves e2e4 d7d5 e4e5 f7f5");
        }
        engine.send("isready");
        // The search goes on past the depth it had reached by "readyok",
        // which on a loaded machine may already lie beyond any depth fixed
        // here.
        int reached = 3;
        for (const auto& line : engine.readUntilLine("readyok")) reached = std::max(reached, depthOf(line));
        auto deeper = engine.readUntil([&](const std::string& l) { return depthOf(l) > reached; });
        engine.send("stop");
        auto rest = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
        ASSERT_FALSE(rest.empty()) << setUp.back();
        EXPECT_EQ(rest.back().rfind("bestmove ", 0), 0u) << rest.back();
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0) << engine.errorOutput();
    }
}

TEST(CommandLoop, Chess960CastlingIsKingTakesRook) {
    // As arguments: the end of standard input would stop the count as
    // "quit" does, but the commands of the arguments end by waiting for it.
    auto lines = runEngine({"setoption name UCI_Chess960 value true", "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1",
                            "go perft 1", "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1 moves e1g1", "d",
                            "position fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1 moves e1h1", "d"},
                           {});
    EXPECT_TRUE(contains(lines, "e1h1: 1"));
    EXPECT_TRUE(contains(lines, "e1a1: 1"));
    EXPECT_FALSE(contains(lines, "e1g1: 1"));
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1"));  // e1g1 is no move here
    EXPECT_TRUE(contains(lines, "Fen: 4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"));
}

// Text that is no position, from random bytes and from damaged FENs, must be
// refused without touching the game; text that is accepted must give a
// position whose own FEN passes the same checks and that moves can be
// generated and played on.
TEST(CommandLoop, RandomFenTextNeitherCrashesNorChangesTheGame) {
    const std::string kept = "4k3/8/8/8/8/8/4P3/4K3 b - - 5 40";
    const std::string seeds[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
    };
    const std::string alphabet = "pnbrqkPNBRQK0123456789/ wb-KQkqAHah+";
    std::mt19937 rng(20261220);
    auto randomText = [&](int i) {
        std::string text;
        if (i % 2 == 0) {
            for (int n = int(rng() % 70); n > 0; --n) {
                char c = char(rng() % 256);
                text += c == '\n' ? ' ' : c;
            }
            return text;
        }
        text = seeds[rng() % std::size(seeds)];
        for (int edits = 1 + int(rng() % 3); edits > 0 && !text.empty(); --edits) {
            size_t at = rng() % text.size();
            char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0: text[at] = c; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, c);
            }
        }
        return text;
    };

    EngineProcess engine;
    ASSERT_TRUE(engine.readLine());
    for (int i = 0; i < 600; ++i) {
        std::string text = randomText(i);
        engine.send("position fen " + kept);
        engine.send("position fen " + text);
        engine.send("d");
        engine.send("isready");
        auto lines = engine.readUntilLine("readyok");
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.back(), "readyok") << "no reply after: " << text;
        auto fen = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Fen: ", 0) == 0; });
        ASSERT_NE(fen, lines.end()) << text;
        bool refused = lines[0].rfind("info string Invalid FEN: ", 0) == 0;
        if (refused) {
            EXPECT_EQ(fen->substr(5), kept) << text;
            continue;
        }
        EXPECT_FALSE(Position::validateFen(fen->substr(5)).has_value()) << text << " gave " << *fen;
        // Whatever got through must be safe to generate and play moves on.
        engine.send("go perft 2");
        auto counted = engine.readUntil([](const std::string& l) { return l.rfind("Nodes searched: ", 0) == 0; });
        ASSERT_FALSE(counted.empty()) << "no perft after: " << text;
        ASSERT_EQ(counted.back().rfind("Nodes searched: ", 0), 0u) << "no perft after: " << text;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

namespace {

GoCommand parse(const Position& pos, const std::string& words) {
    std::istringstream stream(words);
    return parseGo(stream, pos, 1234);
}

} // namespace

TEST(GoCommand, ReadsEveryLimit) {
    Game game;
    GoCommand go = parse(game.pos, "wtime 100 btime 200 winc 3 binc 4 movestogo 5 depth 6 nodes 7 "
                                   "movetime 8 mate 9 perft 10 infinite ponder");
    const SearchLimits& l = go.limits;
    EXPECT_EQ(l.startTime, 1234);
    EXPECT_EQ(l.time[White], 100);
    EXPECT_EQ(l.time[Black], 200);
    EXPECT_EQ(l.increment[White], 3);
    EXPECT_EQ(l.increment[Black], 4);
    EXPECT_EQ(l.movesToGo, 5);
    EXPECT_EQ(l.depth, 6);
    EXPECT_EQ(l.nodes, 7);
    EXPECT_EQ(l.moveTime, 8);
    EXPECT_EQ(l.mate, 9);
    EXPECT_EQ(l.perftDepth, 10);
    EXPECT_TRUE(l.infinite);
    EXPECT_TRUE(go.ponder);
}

TEST(GoCommand, SearchmovesTakesTheRestOfTheLine) {
    Game game;
    GoCommand go = parse(game.pos, "wtime 1000 searchmoves e2e4 depth 5");
    EXPECT_EQ(go.limits.time[White], 1000);
    EXPECT_EQ(go.limits.depth, 0);
    EXPECT_EQ(go.limits.searchMoves, (std::vector<Move>{game.move("e2e4"), MoveNone, MoveNone}));
}

// An unreadable number ends the parsing; unknown words are only skipped.
TEST(GoCommand, NumbersAsAStreamReadsThem) {
    struct Row {
        const char* words;
        int depth;
        int64_t nodes;
    } rows[] = {
        {"depth x nodes 5", 0, 0},
        {"depth", 0, 0},
        {"bogus depth 3 nodes 5", 3, 5},
        {"depth +7 nodes 5", 7, 5},
        {"depth -2 nodes 5", -2, 5},
        {"depth 5x nodes 3", 5, 3},
        {"movestogo 99999999999 depth 3", 0, 0},
        {"nodes 99999999999 depth 3", 3, 99999999999},
    };
    Game game;
    for (const auto& row : rows) {
        GoCommand go = parse(game.pos, row.words);
        EXPECT_EQ(go.limits.depth, row.depth) << row.words;
        EXPECT_EQ(go.limits.nodes, row.nodes) << row.words;
    }
}

// "eval" while a search runs must neither disturb the search (its contempt and
// caches) nor show anything other than the idle table.
TEST(CommandLoop, EvalDuringASearchShowsTheSameTable) {
    EngineProcess engine;
    engine.send("setoption name Use NNUE value false");
    engine.send("position startpos moves e2e4 c7c5");
    engine.send("eval");
    auto idle = engine.readUntil([](const std::string& l) { return l.rfind("Final evaluation", 0) == 0; });
    engine.send("go infinite");
    engine.send("eval");
    auto busy = engine.readUntil([](const std::string& l) { return l.rfind("Final evaluation", 0) == 0; });
    engine.send("stop");
    auto rest = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().rfind("bestmove ", 0), 0u);
    // From the table's header on, leaving out the search's own lines.
    auto table = [](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const auto& l : lines)
            if ((!kept.empty() || l.find("Term") != std::string::npos) && l.rfind("info ", 0) != 0) kept.push_back(l);
        return kept;
    };
    auto idleTable = table(idle);
    ASSERT_GT(idleTable.size(), 10u);
    EXPECT_EQ(table(busy), idleTable);
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

// The end of input is the GUI going away: a running search of any kind is
// ended as by "quit", its move still printed, and the engine exits cleanly.
// A second "quit" (or anything after the first) is never read.
TEST(CommandLoop, EndOfInputAndQuitEndARunningSearch) {
    auto isBestMove = [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; };
    const struct {
        const char* go;
        bool closeInput;
    } rows[] = {
        {"go infinite", true},
        {"go ponder wtime 100000 btime 100000", true},
        {"go depth 60", true},
        {"go infinite", false},
        {"go depth 60", false},
    };
    for (const auto& row : rows) {
        EngineProcess engine;
        engine.send("setoption name Threads value 2");
        engine.send(row.go);
        engine.readUntil([](const std::string& l) { return l.rfind("info depth 4 ", 0) == 0; });
        if (row.closeInput) {
            engine.closeInput();
        } else {
            engine.send("quit");
            engine.send("quit");
            engine.send("isready");
        }
        auto rest = engine.readAll();
        EXPECT_EQ(engine.wait(), 0) << row.go;
        EXPECT_EQ(std::count_if(rest.begin(), rest.end(), isBestMove), 1) << row.go;
        EXPECT_FALSE(contains(rest, "readyok")) << row.go;
    }
}

// Every move of a long game is taken, draws by rule or not: 2,500 rounds of
// the knights going out and back leave the start position with the
// counters of 10,000 plies, and a search there still answers.
TEST(CommandLoop, TenThousandMovesInOnePositionLine) {
    std::string line = "position startpos moves";
    for (int round = 0; round < 2500; ++round) line += " g1f3 g8f6 f3g1 f6g8";
    EngineProcess engine;
    engine.send(line);
    engine.send("d");
    engine.send("go depth 3");
    auto lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
    EXPECT_TRUE(contains(lines, "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 10000 5001"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back(), "bestmove (none)");
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

// A megabyte of bytes without a line end, alone and after each command that
// takes arguments, is answered or ignored like any other bad line.
TEST(CommandLoop, MegabyteLinesOfGarbage) {
    std::mt19937 rng(17);
    std::string garbage(1 << 20, ' ');
    for (char& c : garbage) {
        c = char(1 + rng() % 255);
        if (c == '\n' || c == '\r') c = 'x';
    }
    garbage[0] = 'x';  // no command word, no comment
    EngineProcess engine;
    ASSERT_TRUE(engine.readLine());
    for (std::string head : {"", "position fen ", "position startpos moves ", "setoption name ", "go ",
                                    "go searchmoves ", "d "}) {
        engine.send(head + garbage);
        engine.send("isready");
        auto lines = engine.readUntilLine("readyok");
        ASSERT_FALSE(lines.empty()) << head;
        ASSERT_EQ(lines.back(), "readyok") << head;
        if (head.empty()) {
            EXPECT_EQ(lines.front(), "Unknown command: " + garbage);
        }
        engine.send("stop");
    }
    engine.send("d");
    auto lines = engine.readUntil([](const std::string& l) { return l.rfind("Fen: ", 0) == 0; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("Fen: ") + StartFen);
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}
