/*
 * Runs the engine as a child process joined to the test by three pipes. The constructor wires the
 * pipes and keeps the opposite ends here; text goes out whole, and output comes back in chunks
 * appended to the caller's buffer. Waiting for the exit keeps emptying the output pipes, and the
 * destructor closes the input before it waits, so the engine sees the end of its input before it
 * may be killed.
 */
#include "e2e/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Brantoxel::Testing {

namespace {

using Clock = std::chrono::steady_clock;

// The emulator that runs this build's programs, when the tests run under
// one (a cross build): the emulated test program's exec of the engine goes
// to the host's kernel, which does not run the engine by itself.
#if defined(BRANTOXEL_EMULATOR)
const char* const Emulator = BRANTOXEL_EMULATOR;
#else
const char* const Emulator = "";
#endif

int fd(intptr_t handle) { return int(handle); }

} // namespace

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::function<void()>& beforeExec) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    // A write to an engine that has ended now fails with EPIPE instead of killing the test run.
    // The setting covers the whole process, and an ignored signal stays ignored in the child
    // across exec.
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep the write end of its own input, or it would never see that input
        // end.
        for (int d : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(d);
        std::vector<std::string> words;
        if (*Emulator) words.push_back(Emulator);
        words.push_back(BRANTOXEL_BINARY);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // Comes after the argument list is built, so a memory limit set here cannot fail those
        // allocations.
        if (beforeExec) beforeExec();
        execv(argv[0], argv.data());
        // Reached only when exec fails; wait() then reports 127. _exit skips the exit handlers and
        // stream buffers copied from the parent.
        _exit(127);
    }
    process = pid;
    // While this side held a write end of the output pipes, reading them would never report
    // Closed.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    toChild = in[1];
    fromChild = out[0];
    errFromChild = err[0];
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (!exited && process > 0) {
        if (wait(Millis(5000)) == -1 && !exited) {
            // The blocking waitpid after the kill collects the child, so no zombie stays behind.
            kill(pid_t(process), SIGKILL);
            waitpid(pid_t(process), nullptr, 0);
        }
    }
    if (fromChild >= 0) close(fd(fromChild));
    if (errFromChild >= 0) close(fd(errFromChild));
}

void EngineProcess::send(const std::string& line) {
    if (toChild < 0) return;
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd(toChild), text.data() + done, text.size() - done);
        if (n <= 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += size_t(n);
    }
}

void EngineProcess::closeInput() {
    if (toChild >= 0) close(fd(toChild));
    toChild = -1;
}

void EngineProcess::closeOutput() {
    if (fromChild >= 0) close(fd(fromChild));
    fromChild = -1;
    outClosed = true;
}

double EngineProcess::cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name is in parentheses and may hold spaces; user and
    // system time are the 12th and 13th fields after it.
    size_t close = text.rfind(')');
    // An unreadable stat file leaves the text empty and ends up here.
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) user = std::atoll(field.c_str());
        if (i == 13) system = std::atoll(field.c_str());
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

EngineProcess::ReadResult EngineProcess::readSome(intptr_t source, std::string& buffer, Millis timeout) {
    pollfd p{fd(source), POLLIN, 0};
    int r = poll(&p, 1, int(timeout.count()));
    // An interrupted poll also counts as Nothing, so this can come before the timeout has passed.
    if (r == 0 || (r < 0 && errno == EINTR)) return ReadResult::Nothing;
    if (r < 0) return ReadResult::Closed;
    char chunk[4096];
    ssize_t n = ::read(fd(source), chunk, sizeof chunk);
    if (n <= 0) return ReadResult::Closed;
    buffer.append(chunk, size_t(n));
    return ReadResult::Data;
}

int EngineProcess::wait(Millis timeout) {
    if (exited) return exitStatus;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        drainErrors();
        int status = 0;
        pid_t r = waitpid(pid_t(process), &status, WNOHANG);
        if (r == pid_t(process)) {
            exited = true;
            // A child ended by a signal gives 128 plus its number: SIGKILL, 9, gives 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            drainErrors();
            return exitStatus;
        }
        if (Clock::now() >= deadline) return -1;
        // Keep the output pipe moving so the child never blocks on a full pipe.
        if (!outClosed) fill(fromChild, outBuffer, Millis(0));
        usleep(2000);
    }
}

void refuseHugeAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    const char* previous = std::getenv("ASAN_OPTIONS");
    std::string value = std::string(previous ? previous : "") + ":allocator_may_return_null=1";
    setenv("ASAN_OPTIONS", value.c_str(), 1);
#else
    // 8 GiB as both soft and hard limit.
    rlimit cap{size_t(8) << 30, size_t(8) << 30};
    setrlimit(RLIMIT_AS, &cap);
#endif
}

} // namespace Brantoxel::Testing
