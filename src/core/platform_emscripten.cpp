// WebAssembly under emscripten, beside the POSIX side (platform_posix.cpp),
// which its C library provides.
//
// Standard input: the engine's main() runs on a thread of its own
// (PROXY_TO_PTHREAD), while the host's JavaScript thread (Node's main
// thread, or the Web Worker that holds the engine) receives the lines. A
// read of the host's input from the engine's thread would block the host's
// thread, and with it every line the search threads print, which goes out
// through that thread too. So the host hands each line to
// brantoxel_send_line as it comes (web/glue/pre.js), and the command loop
// takes them from a queue. The build without threads (for pages
// without shared memory) runs main() on the host's thread and waits for a
// line by yielding to it.

#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "core/platform.h"

namespace Brantoxel::Platform {

const char* const SystemName = "WebAssembly";

namespace {

class HostLines {
public:
    void push(std::string line) {
        {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        }
        ready.notify_one();
    }

    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        ready.notify_one();
    }

    bool pop(std::string& line) {
        std::unique_lock lock(mutex);
#if defined(__EMSCRIPTEN_PTHREADS__)
        ready.wait(lock, [this] { return !lines.empty() || closed; });
#else
        // Without threads the engine and the host share one thread: the
        // host's lines arrive only while the engine yields to its event
        // loop, which emscripten_sleep does (the build's Asyncify).
        while (lines.empty() && !closed) emscripten_sleep(5);
#endif
        if (lines.empty()) return false;
        line = std::move(lines.front());
        lines.pop_front();
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> lines;
    bool closed = false;
};

HostLines hostLines;

} // namespace

bool readInputLine(std::string& line) { return hostLines.pop(line); }

size_t memoryCeiling() { return emscripten_get_heap_max(); }

// Each thread is a worker with a clock of its own, set against the main
// thread's only roughly when the worker starts, so one thread's reading can
// lie behind another's taken just before. A search's elapsed time is the
// main search thread's reading minus the command loop's: it could come out
// negative (and a report's nodes per second divided by zero). The latest
// reading of any thread is kept, and no thread reads less.
int64_t nowMs() {
    static std::atomic<int64_t> latest{0};
    const int64_t now = int64_t(emscripten_get_now());
    int64_t seen = latest.load(std::memory_order_relaxed);
    while (now > seen && !latest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return now > seen ? now : seen;
}

} // namespace Brantoxel::Platform

// The host's side: one line of input (without its end of line), and the end
// of input.
extern "C" {
EMSCRIPTEN_KEEPALIVE void brantoxel_send_line(const char* line) { Brantoxel::Platform::hostLines.push(line); }
EMSCRIPTEN_KEEPALIVE void brantoxel_close_input() { Brantoxel::Platform::hostLines.close(); }
}
