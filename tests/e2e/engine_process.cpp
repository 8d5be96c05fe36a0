// The reading side of EngineProcess that does not depend on the system:
// lines are cut from what readSome brings in (engine_process_posix.cpp,
// engine_process_windows.cpp).

#include "e2e/engine_process.h"

#include <algorithm>

namespace Brantoxel::Testing {

namespace {
using Clock = std::chrono::steady_clock;
}

// A zero timeout takes only what is already there and never waits. Without this, an engine that
// fills its error pipe would block on writing and its normal output would stop too.
void EngineProcess::drainErrors() {
    while (errFromChild != -1 && fill(errFromChild, errBuffer, Millis(0))) {
    }
}

std::optional<std::string> EngineProcess::readLine(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Looking in the buffer comes before the checks for closing and time, so lines already
        // received are still handed out after the engine has closed its output or with a timeout
        // of zero.
        size_t eol = outBuffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = outBuffer.substr(0, eol);
            outBuffer.erase(0, eol + 1);
            return line;
        }
        drainErrors();
        if (outClosed) return std::nullopt;
        auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Waits are cut to 100 ms so that the error pipe is drained while the engine is silent.
        // With 250 ms left and no output, it waits about 100, 100 and 50.
        if (readSome(fromChild, outBuffer, std::min(left, Millis(100))) == ReadResult::Closed) {
            outClosed = true;
            // Text without a final newline is returned as a last line and marked by cutShort. The
            // next call finds the buffer empty and the output closed, and returns nothing.
            if (!outBuffer.empty()) {
                cutShort = true;
                std::string rest = outBuffer;
                outBuffer.clear();
                return rest;
            }
            return std::nullopt;
        }
    }
}

std::vector<std::string> EngineProcess::readUntil(const std::function<bool(const std::string&)>& done,
                                                  Millis timeout) {
    std::vector<std::string> lines;
    // One deadline covers all the lines: each read gets only the time that remains, so a steady
    // stream of output cannot extend it.
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (left.count() <= 0) break;
        auto line = readLine(left);
        if (!line) break;
        lines.push_back(*line);
        if (done(*line)) break;
    }
    // The result looks alike after a match, a timeout or a closed output; callers must look at the
    // last line to tell.
    return lines;
}

std::vector<std::string> EngineProcess::readUntilLine(const std::string& exact, Millis timeout) {
    return readUntil([&](const std::string& l) { return l == exact; }, timeout);
}

std::vector<std::string> EngineProcess::readAll(Millis timeout) {
    // The condition is never met, so reading goes on until the output closes or time runs out.
    return readUntil([](const std::string&) { return false; }, timeout);
}

std::string EngineProcess::errorOutput() {
    drainErrors();
    // The buffer is not cleared, so each call returns everything kept so far, not just what is
    // new.
    return errBuffer;
}

std::vector<std::string> runEngine(const std::vector<std::string>& args, const std::vector<std::string>& input,
                                   int* status) {
    EngineProcess engine(args);
    for (const auto& line : input) engine.send(line);
    // The end of input lets an engine that reads until then finish. Output is read before waiting
    // for the exit, since an engine blocked on a full pipe would never get there.
    engine.closeInput();
    auto lines = engine.readAll();
    int s = engine.wait();
    if (status) *status = s;
    return lines;
}

} // namespace Brantoxel::Testing
