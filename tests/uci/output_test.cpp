// Standard output as the GUI may leave it: closed while the engine runs.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/engine_process.h"

using namespace Brantoxel::Testing;

// Once the GUI stops reading, the engine's writes fail. Whether it ignores
// SIGPIPE or not, it must neither spin on the failed writes nor hang: after
// "stop" it settles to using no processor time, and "quit" ends it at once.
// When SIGPIPE is left at its default the first failed write ends the
// process instead.
TEST(Output, ClosedByTheGui) {
    for (bool ignoreSigpipe : {true, false}) {
        EngineProcess engine({}, [ignoreSigpipe] { signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL); });
        ASSERT_TRUE(engine.readLine());
        engine.closeOutput();
        for (const char* command : {"uci", "isready", "go depth 5", "d", "eval", "go perft 2", "go infinite"})
            engine.send(command);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine.send("stop");
        if (ignoreSigpipe) {
            // Nothing can be read back, so idleness is what shows that the
            // commands are done: a quarter second without processor time.
            bool idle = false;
            auto deadline = std::chrono::steady_clock::now() + EngineProcess::Patience;
            while (!idle && std::chrono::steady_clock::now() < deadline) {
                double before = engine.cpuSeconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                idle = engine.cpuSeconds() - before < 0.02;
            }
            EXPECT_TRUE(idle) << "still busy with its output closed";
        }
        engine.send("quit");
        int status = engine.wait();
        EXPECT_EQ(status, ignoreSigpipe ? 0 : 128 + SIGPIPE);
    }
}
