/*
 * Checks the log of the UCI conversation on two levels. One test joins in-memory stream buffers
 * through Tie and compares the resulting text exactly. The others run a real engine process,
 * switch the log on with setoption, and compare the file, the exit status or the error output with
 * the lines exchanged. In the file ">> " starts a line the engine read and "<< " one it wrote.
 */
#include "uci/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/engine_process.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    // A file that cannot be opened inserts nothing, so a missing log reads as an empty string,
    // just like an empty one.
    text << in.rdbuf();
    return text.str();
}

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = testing::TempDir() + "brantoxel-log-XXXXXX";
        // mkdtemp fills in the X's inside the string's own buffer, so pattern holds the real name
        // once the call succeeds. On failure path stays empty.
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~ScratchDirectory() {
        // The error_code overload reports file system errors without throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

// A line keeps the prefix of its first character, whichever direction the
// rest of it travelled.
TEST(DebugLog, TiesShareOneConversation) {
    std::stringbuf console("typed\n"), screen, file;
    Tie in(&console, &file), out(&screen, &file);
    std::ostream toScreen(&out);
    std::istream fromConsole(&in);

    toScreen << "prompt: " << std::flush;
    EXPECT_EQ(fromConsole.peek(), 't');  // peeking logs nothing
    std::string line;
    std::getline(fromConsole, line);
    toScreen << "one\ntwo\n" << std::flush;

    EXPECT_EQ(line, "typed");
    EXPECT_EQ(screen.str(), "prompt: one\ntwo\n");
    // "typed\n" continues the open prompt line and its newline closes it, so "one" starts with a
    // fresh prefix.
    EXPECT_EQ(file.str(), "<< prompt: typed\n<< one\n<< two\n");
}

TEST(DebugLog, FileHoldsTheConversationAfterTheStartingLine) {
    ScratchDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/io.log", other = dir.path + "/other.log";

    EngineProcess engine;
    ASSERT_TRUE(engine.readLine());  // start-up line, written before any log
    engine.send("setoption name Debug Log File value " + log);
    engine.send("uci");
    auto reply = engine.readUntilLine("uciok");
    engine.send("setoption name Debug Log File value " + other);
    engine.send("isready");
    EXPECT_EQ(engine.readLine(), "readyok");
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);

    // The setoption that opens the log is not in it, while the second setoption is logged like any
    // other command.
    std::string expected = ">> uci\n";
    for (const auto& line : reply) expected += "<< " + line + "\n";
    expected += ">> setoption name Debug Log File value " + other + "\n>> isready\n<< readyok\n>> quit\n";
    EXPECT_EQ(readFile(log), expected);
    EXPECT_NE(access(other.c_str(), F_OK), 0) << "a second name keeps the first file";
}

TEST(DebugLog, UnopenableFileIsFatal) {
    ScratchDirectory dir;
    // Nobody creates the "missing" subdirectory, so the open fails.
    const std::string log = dir.path + "/missing/io.log";
    EngineProcess engine;
    engine.send("setoption name Debug Log File value " + log);
    engine.send("isready");
    engine.closeInput();
    auto lines = engine.readAll();
    EXPECT_EQ(engine.wait(), 1);
    EXPECT_EQ(engine.errorOutput(), "Unable to open debug log file " + log + "\n");
    ASSERT_EQ(lines.size(), 1u);  // the start-up line only
}

// A fatal error ends the process without closing the log: the file holds the
// conversation all the same, up to the command that ended it.
TEST(DebugLog, FileKeepsTheConversationThroughAFatalError) {
    ScratchDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.path + "/io.log";
    EngineProcess engine({}, refuseHugeAllocations);
    engine.send("setoption name Debug Log File value " + log);
    engine.send("isready");
    EXPECT_EQ(engine.readUntilLine("readyok").back(), "readyok");
    // The option's maximum passes validation, so the failure comes afterwards, from asking for
    // 33554432 MB, which is 32 TiB.
    engine.send("setoption name Hash value 33554432");
    EXPECT_EQ(engine.wait(), 1);
    EXPECT_EQ(readFile(log), ">> isready\n<< readyok\n>> setoption name Hash value 33554432\n");
}
