// WebAssembly under emscripten, beside the POSIX side (platform_posix.cpp),
// which its C library provides.
//
// Standard input: the engine's main() runs on a thread of its own
// (PROXY_TO_PTHREAD), while the host's JavaScript thread (Node's main
// thread, or the Web Worker that holds the engine) receives the lines. A
// read of the host's input from the engine's thread would block the host's
// thread, and with it every line the search threads print, which goes out
// through that thread too. So the host hands each line to
// brantoxel_send_line as it comes (web/glue/pre.js), and the command loop's
// std::cin reads them from a queue.

#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "core/platform.h"

namespace Brantoxel::Platform {

const char* const SystemName = "WebAssembly";

namespace {

class HostLines : public std::streambuf {
public:
    void push(std::string line) {
        {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line) + '\n');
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

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !lines.empty() || closed; });
        if (lines.empty()) return traits_type::eof();
        current = std::move(lines.front());
        lines.pop_front();
        setg(current.data(), current.data(), current.data() + current.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> lines;
    bool closed = false;
    std::string current;
};

HostLines hostLines;

} // namespace

void connectStandardInput() { std::cin.rdbuf(&hostLines); }

size_t memoryCeiling() { return emscripten_get_heap_max(); }

} // namespace Brantoxel::Platform

// The host's side: one line of input (without its end of line), and the end
// of input.
extern "C" {
EMSCRIPTEN_KEEPALIVE void brantoxel_send_line(const char* line) { Brantoxel::Platform::hostLines.push(line); }
EMSCRIPTEN_KEEPALIVE void brantoxel_close_input() { Brantoxel::Platform::hostLines.close(); }
}
