#pragma once
// Starts the real engine binary and talks to it through its standard input
// and output, exactly as a GUI does. Reads time out instead of hanging.
// engine_process_posix.cpp forks and executes it (through the build's
// emulator when the tests themselves run under one: a process an emulated
// program starts is not emulated); engine_process_windows.cpp creates it
// with three anonymous pipes, as a Windows GUI does.
//
// A timeout only keeps a broken engine from hanging the test run; it never
// measures speed. The default is long enough for a sanitizer build on a
// machine busy with other work, so waiting for something that must come
// takes the default; only a wait for something that must not come (a best
// move before "stop") gives a short one of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Brantoxel::Testing {

class EngineProcess {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis Patience{180000};

    // Starts the binary with the given arguments (the program path is added).
    // `beforeExec`, when given, runs in the child just before the binary
    // replaces it: the place to set resource limits or the environment
    // (POSIX only: a Windows child is not a copy of its parent).
    explicit EngineProcess(const std::vector<std::string>& args = {},
                           const std::function<void()>& beforeExec = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& line);
    void closeInput();
    // Stops reading the engine's output, as a GUI that went away: its
    // writes then fail (EPIPE, or SIGPIPE when it does not ignore that;
    // ERROR_NO_DATA on Windows).
    void closeOutput();

    // Processor time the process has used so far, in seconds (user plus
    // system), or -1 when it cannot be read. Unlike the wall clock it does
    // not grow while the process waits for a processor, so a bound on it
    // holds on a busy machine.
    double cpuSeconds() const;

    // Next output line without its line end, or nullopt on timeout or end.
    std::optional<std::string> readLine(Millis timeout = Patience);

    // Lines up to and including the first one the predicate accepts; the
    // last element is that line, or the lines so far when it never came.
    std::vector<std::string> readUntil(const std::function<bool(const std::string&)>& done,
                                       Millis timeout = Patience);
    std::vector<std::string> readUntilLine(const std::string& exact, Millis timeout = Patience);

    // Every line until the process closes its output.
    std::vector<std::string> readAll(Millis timeout = Patience);

    // Whether the output ended without a line end: its last line, read as a
    // line all the same, was cut short.
    bool endedMidLine() const { return cutShort; }

    // Exit status once the process ends (-1 when it had to be killed).
    int wait(Millis timeout = Patience);

    // Everything written to standard error (complete once the process ended).
    std::string errorOutput();

private:
    // What one read from a pipe found within its time.
    enum class ReadResult { Data, Nothing, Closed };
    ReadResult readSome(intptr_t source, std::string& buffer, Millis timeout);
    bool fill(intptr_t source, std::string& buffer, Millis timeout) {
        return readSome(source, buffer, timeout) == ReadResult::Data;
    }
    void drainErrors();

    // The child process and this side's ends of its three pipes: process id
    // and descriptors on POSIX, HANDLEs on Windows.
    intptr_t process = -1;
    intptr_t toChild = -1, fromChild = -1, errFromChild = -1;
    std::string outBuffer, errBuffer;
    bool outClosed = false;
    bool cutShort = false;
    int exitStatus = -1;
    bool exited = false;
};

// For `beforeExec`: an allocation as large as the largest "Hash" then fails
// without touching memory, even where the kernel would promise it: an
// address-space cap in optimised builds, and the sanitizer's allocator told
// to return null instead of aborting (its address-space reservations do not
// fit under a cap).
void refuseHugeAllocations();

// Runs the binary with arguments and the given input lines, closing input
// afterwards; returns its standard output lines.
std::vector<std::string> runEngine(const std::vector<std::string>& args, const std::vector<std::string>& input,
                                   int* status = nullptr);

} // namespace Brantoxel::Testing
