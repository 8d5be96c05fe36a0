// A GUI's session with the real binary, run by every build on its own
// system: Linux natively, the Windows build under Wine (through anonymous
// pipes, as a Windows GUI starts an engine) and the ARM64 build under qemu.
// Paths are given as the system writes them: on Windows with a drive letter
// and backslashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "core/platform.h"
#include "e2e/engine_process.h"
#include "eval/nnue/embedded.h"
#include "support/scratch.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;
namespace fs = std::filesystem;

namespace {

// Emulated builds search several times slower: generous limits, never a
// bound on how fast anything goes.
constexpr auto Patience = std::chrono::minutes(5);

bool startsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

bool isBestMove(const std::string& line) { return startsWith(line, "bestmove "); }

std::string bestMoveOf(const std::vector<std::string>& lines) {
    if (lines.empty() || !isBestMove(lines.back())) return "";
    std::istringstream words(lines.back().substr(9));
    std::string move;
    words >> move;
    return move;
}

// The legal moves of the session's current position, as the engine's own
// perft lists them ("e2e4: 1").
std::vector<std::string> legalMoves(EngineProcess& engine) {
    engine.send("go perft 1");
    std::vector<std::string> moves;
    for (const std::string& line : engine.readUntil([](const std::string& l) { return startsWith(l, "Nodes searched"); },
                                                    Patience))
        if (size_t colon = line.find(": 1"); colon != std::string::npos && colon + 3 == line.size())
            moves.push_back(line.substr(0, colon));
    return moves;
}

// A field of an info line ("depth", "time"), or -1.
long field(const std::string& info, const std::string& name) {
    std::istringstream words(info);
    for (std::string word; words >> word;)
        if (word == name && words >> word) return std::stol(word);
    return -1;
}

void writeBytes(const fs::path& file, std::span<const uint8_t> bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// Lines may end in "\r\n" or "\n", and a Ctrl-Z is just a character (a
// console in text mode would take it for the end of the input); what comes
// back ends in "\n" alone, as on Linux.
TEST(GuiSession, LineEndsAndControlCharactersPassUnchanged) {
    EngineProcess engine;
    engine.send("uci\r");
    auto uci = engine.readUntilLine("uciok", Patience);
    ASSERT_FALSE(uci.empty());
    EXPECT_EQ(uci.back(), "uciok");
    engine.send("isready\r");
    engine.send("\x1a");
    engine.send("isready");
    auto rest = engine.readUntil([count = 0](const std::string& l) mutable { return l == "readyok" && ++count == 2; },
                                 Patience);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0], "readyok");
    EXPECT_EQ(rest[1], "Unknown command: \x1a");
    EXPECT_EQ(rest[2], "readyok");
    engine.send("quit");
    EXPECT_EQ(engine.wait(Patience), 0);
    for (const auto& lines : {uci, rest})
        for (const std::string& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

// Several search threads (each on its own large stack) and a larger table
// (a large aligned block): every iteration up to the depth asked for is
// reported, and the move is legal.
TEST(GuiSession, SearchesToDepthTenOnThreeThreads) {
    EngineProcess engine;
    engine.send("setoption name Threads value 3");
    engine.send("setoption name Hash value 64");
    engine.send("position startpos moves e2e4 e7e5 g1f3");
    const std::vector<std::string> legal = legalMoves(engine);
    ASSERT_EQ(legal.size(), 29u);
    engine.send("go depth 10");
    auto lines = engine.readUntil(isBestMove, Patience);
    std::vector<long> depths;
    for (const std::string& line : lines)
        if (startsWith(line, "info depth ")) depths.push_back(field(line, "depth"));
    ASSERT_FALSE(depths.empty());
    EXPECT_EQ(depths.front(), 1);
    EXPECT_EQ(depths.back(), 10);
    EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
    const std::string move = bestMoveOf(lines);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << move;
    engine.send("quit");
    EXPECT_EQ(engine.wait(Patience), 0);
}

// Two moves of a game on the clock: each answer is legal and the engine's
// own clock, which its info lines report, never runs backwards nor past the
// time it was given.
TEST(GuiSession, PlaysOnTheClockWithinItsTime) {
    EngineProcess engine;
    engine.send("ucinewgame");
    struct Turn {
        const char* position;
        const char* go;
        long clock;  // the mover's
    };
    const Turn turns[] = {
        {"position startpos moves d2d4", "go wtime 4000 btime 3000 winc 50 binc 50", 3000},
        {"position startpos moves d2d4 d7d5 c2c4", "go wtime 3900 btime 2900 winc 50 binc 50", 2900},
    };
    for (const auto& [position, go, clock] : turns) {
        engine.send(position);
        const std::vector<std::string> legal = legalMoves(engine);
        engine.send(go);
        auto lines = engine.readUntil(isBestMove, Patience);
        long previous = 0;
        for (const std::string& line : lines) {
            if (!startsWith(line, "info depth ")) continue;
            const long time = field(line, "time");
            EXPECT_GE(time, previous) << line;
            EXPECT_LT(time, clock) << line;
            previous = time;
        }
        const std::string move = bestMoveOf(lines);
        EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << go << ": " << move;
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(Patience), 0);
}

// A network file named by an absolute path and by one relative to the
// working directory, in the system's form, is loaded; a damaged one is
// refused at once, and the next search ends the engine with the error lines.
TEST(GuiSession, NetworkFilesByTheSystemsPaths) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.path / "nets");
    const fs::path copy = scratch.path / "nets" / "copy.nnue";
    const std::span<const uint8_t> bytes = Eval::NNUE::embeddedNetwork();
    writeBytes(copy, bytes);
    writeBytes(scratch.path / "nets" / "damaged.nnue", bytes.first(bytes.size() - 1));

    const fs::path savedDirectory = fs::current_path();
    fs::current_path(scratch.path);  // the engine starts here
    const std::string absolute = fs::absolute(copy).make_preferred().string();
    const std::string relative = (fs::path("nets") / "copy.nnue").make_preferred().string();
    const std::string damaged = (fs::path("nets") / "damaged.nnue").make_preferred().string();
    for (const std::string& path : {absolute, relative}) {
        EngineProcess engine;
        engine.send("setoption name EvalFile value " + path);
        engine.send("go depth 2");
        auto lines = engine.readUntil(isBestMove, Patience);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "info string NNUE evaluation using " + path + " enabled"),
                  lines.end())
            << path;
        EXPECT_NE(bestMoveOf(lines), "") << path;
        engine.send("quit");
        EXPECT_EQ(engine.wait(Patience), 0) << path;
    }

    EngineProcess engine;
    engine.send("setoption name EvalFile value " + damaged);
    engine.send("isready");
    engine.send("go depth 2");
    auto lines = engine.readAll(Patience);
    fs::current_path(savedDirectory);
    EXPECT_EQ(engine.wait(Patience), 1);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "readyok");
    EXPECT_EQ(lines[3], "info string ERROR: The option is set to true, but the network file " + damaged +
                            " was not loaded successfully.");
    for (size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(startsWith(lines[i], "info string ERROR: ")) << lines[i];
}

// Tablebase files are found along a search path of the system's form
// (directories with drive letters, separated by ';', on Windows) and mapped
// when the search first probes them: the root's result is the score.
TEST(GuiSession, TablebasesAlongASearchPath) {
    ScratchDirectory empty;
    const std::string tables = fs::absolute(fs::path(BRANTOXEL_TEST_DATA) / "syzygy").make_preferred().string();
    const std::string path = empty.path.make_preferred().string() + Platform::PathListSeparator + tables;
    EngineProcess engine;
    engine.send("setoption name SyzygyPath value " + path);
    auto found = engine.readUntil([](const std::string& l) { return startsWith(l, "info string Found "); }, Patience);
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.back(), "info string Found 0 tablebases");
    EXPECT_TRUE(startsWith(found.back(), "info string Found ")) << found.back();
    engine.send("position fen K4k2/8/8/8/8/8/6R1/8 w - - 0 1");  // a won KRvK
    engine.send("go depth 6");
    auto lines = engine.readUntil(isBestMove, Patience);
    std::string last;
    for (const std::string& line : lines)
        if (startsWith(line, "info depth ")) last = line;
    EXPECT_NE(last.find(" score cp 15265 "), std::string::npos) << last;
    engine.send("quit");
    EXPECT_EQ(engine.wait(Patience), 0);
}
