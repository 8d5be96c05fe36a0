/*
 * Ends the process or passes on a warning from whichever thread asks, with the hook, the sink and
 * the ending flag held in atomics instead of behind a lock.
 */
#include "core/fatal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace Brantoxel {

namespace {

std::atomic<FatalHook> fatalHook{nullptr};
std::atomic<bool> ending{false};
std::atomic<WarningSink> warningSink{nullptr};

[[noreturn]] void endProcess(std::string_view message) {
    // The first thread here ends the process; another one must not write or
    // exit on top of it.
    if (ending.exchange(true))
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    if (FatalHook hook = fatalHook.load()) hook();
    if (!message.empty()) {
        std::string line(message);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // _Exit need not write out buffered output, so both streams are flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

void fatalError(std::string_view message) { endProcess(message); }

void fatalExit() { endProcess({}); }

void setFatalHook(FatalHook hook) { fatalHook.store(hook); }

void setWarningSink(WarningSink sink) { warningSink.store(sink); }

void warn(std::string_view message) {
    // Loaded once into a local, so a sink replaced after the test cannot become a null call.
    if (WarningSink sink = warningSink.load()) sink(message);
}

} // namespace Brantoxel
