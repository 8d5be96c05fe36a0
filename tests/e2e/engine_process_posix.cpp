#include "e2e/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
}

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::function<void()>& beforeExec) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    signal(SIGPIPE, SIG_IGN);
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv;
        std::string program = BRANTOXEL_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (beforeExec) beforeExec();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    toChild = in[1];
    fromChild = out[0];
    errFromChild = err[0];
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (!exited && pid > 0) {
        if (wait(Millis(5000)) == -1 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (fromChild >= 0) close(fromChild);
    if (errFromChild >= 0) close(errFromChild);
}

void EngineProcess::send(const std::string& line) {
    if (toChild < 0) return;
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(toChild, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += size_t(n);
    }
}

void EngineProcess::closeInput() {
    if (toChild >= 0) close(toChild);
    toChild = -1;
}

void EngineProcess::closeOutput() {
    if (fromChild >= 0) close(fromChild);
    fromChild = -1;
    outClosed = true;
}

double EngineProcess::cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name is in parentheses and may hold spaces; user and
    // system time are the 12th and 13th fields after it.
    size_t close = text.rfind(')');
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

bool EngineProcess::fill(int fd, std::string& buffer, Millis timeout) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, int(timeout.count()));
    if (r <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
    return true;
}

void EngineProcess::drainErrors() {
    while (errFromChild >= 0 && fill(errFromChild, errBuffer, Millis(0))) {
    }
}

std::optional<std::string> EngineProcess::readLine(Millis timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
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
        pollfd p{fromChild, POLLIN, 0};
        int r = poll(&p, 1, int(std::min<long long>(left.count(), 100)));
        if (r < 0 && errno != EINTR) return std::nullopt;
        if (r > 0) {
            char chunk[4096];
            ssize_t n = ::read(fromChild, chunk, sizeof chunk);
            if (n <= 0) {
                outClosed = true;
                if (!outBuffer.empty()) {
                    std::string rest = outBuffer;
                    outBuffer.clear();
                    return rest;
                }
                return std::nullopt;
            }
            outBuffer.append(chunk, size_t(n));
        }
    }
}

std::vector<std::string> EngineProcess::readUntil(const std::function<bool(const std::string&)>& done,
                                                  Millis timeout) {
    std::vector<std::string> lines;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (left.count() <= 0) break;
        auto line = readLine(left);
        if (!line) break;
        lines.push_back(*line);
        if (done(*line)) break;
    }
    return lines;
}

std::vector<std::string> EngineProcess::readUntilLine(const std::string& exact, Millis timeout) {
    return readUntil([&](const std::string& l) { return l == exact; }, timeout);
}

std::vector<std::string> EngineProcess::readAll(Millis timeout) {
    return readUntil([](const std::string&) { return false; }, timeout);
}

int EngineProcess::wait(Millis timeout) {
    if (exited) return exitStatus;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        drainErrors();
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exited = true;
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

std::string EngineProcess::errorOutput() {
    drainErrors();
    return errBuffer;
}

std::vector<std::string> runEngine(const std::vector<std::string>& args, const std::vector<std::string>& input,
                                   int* status) {
    EngineProcess engine(args);
    for (const auto& line : input) engine.send(line);
    engine.closeInput();
    auto lines = engine.readAll();
    int s = engine.wait();
    if (status) *status = s;
    return lines;
}

} // namespace Brantoxel::Testing
