// The engine as a Windows GUI starts it: CreateProcess with three anonymous
// pipes for its standard streams, this side's ends kept out of the child.
// Anonymous pipes have no waiting read with a time limit, so reads look
// at what a pipe holds first and sleep a millisecond when it holds nothing.

#include "e2e/engine_process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdexcept>

namespace Brantoxel::Testing {

namespace {

using Clock = std::chrono::steady_clock;

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t numberOf(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

// One pipe: the child's end is inherited, ours is not.
void makePipe(HANDLE& childEnd, HANDLE& ourEnd, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read, write;
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    childEnd = childReads ? read : write;
    ourEnd = childReads ? write : read;
    SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);
}

// The command line the child's C runtime splits back into the same words:
// each word quoted, with its quotes and the backslashes before them escaped.
std::string quoted(const std::string& word) {
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

void closeHandle(intptr_t& h) {
    if (h != -1) CloseHandle(handleOf(h));
    h = -1;
}

} // namespace

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::function<void()>& beforeExec) {
    if (beforeExec) throw std::logic_error("a Windows child runs nothing of its parent before the engine");
    HANDLE childIn, childOut, childErr, ourIn, ourOut, ourErr;
    makePipe(childIn, ourIn, true);
    makePipe(childOut, ourOut, false);
    makePipe(childErr, ourErr, false);

    std::string commandLine = quoted(BRANTOXEL_BINARY);
    for (const std::string& arg : args) commandLine += " " + quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    PROCESS_INFORMATION info{};
    const BOOL created = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &info);
    for (HANDLE h : {childIn, childOut, childErr}) CloseHandle(h);
    if (!created) throw std::runtime_error("CreateProcess failed");
    CloseHandle(info.hThread);
    process = numberOf(info.hProcess);
    toChild = numberOf(ourIn);
    fromChild = numberOf(ourOut);
    errFromChild = numberOf(ourErr);
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (!exited && wait(Millis(5000)) == -1 && !exited) {
        TerminateProcess(handleOf(process), 1);
        WaitForSingleObject(handleOf(process), INFINITE);
    }
    closeHandle(fromChild);
    closeHandle(errFromChild);
    closeHandle(process);
}

void EngineProcess::send(const std::string& line) {
    if (toChild == -1) return;
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(handleOf(toChild), text.data() + done, DWORD(text.size() - done), &written, nullptr)) return;
        done += written;
    }
}

void EngineProcess::closeInput() { closeHandle(toChild); }

void EngineProcess::closeOutput() {
    closeHandle(fromChild);
    outClosed = true;
}

double EngineProcess::cpuSeconds() const {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(handleOf(process), &created, &ended, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
}

EngineProcess::ReadResult EngineProcess::readSome(intptr_t source, std::string& buffer, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handleOf(source), nullptr, 0, nullptr, &available, nullptr)) return ReadResult::Closed;
        if (available > 0) {
            char chunk[4096];
            DWORD n = 0;
            if (!ReadFile(handleOf(source), chunk, std::min<DWORD>(available, sizeof chunk), &n, nullptr) || n == 0)
                return ReadResult::Closed;
            buffer.append(chunk, n);
            return ReadResult::Data;
        }
        if (Clock::now() >= deadline) return ReadResult::Nothing;
        Sleep(1);
    }
}

int EngineProcess::wait(Millis timeout) {
    if (exited) return exitStatus;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        drainErrors();
        if (WaitForSingleObject(handleOf(process), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(handleOf(process), &code);
            exited = true;
            exitStatus = int(code);
            drainErrors();
            return exitStatus;
        }
        if (Clock::now() >= deadline) return -1;
        // Keep the output pipe moving so the child never blocks on a full pipe.
        if (!outClosed) fill(fromChild, outBuffer, Millis(0));
        Sleep(2);
    }
}

// A Windows child runs nothing of its parent's before the binary, and the
// system refuses an allocation it cannot back, so there is nothing to set.
void refuseHugeAllocations() {}

} // namespace Brantoxel::Testing
