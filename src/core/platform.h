#pragma once
// Operating-system facilities behind one small interface; platform_posix.cpp
// (Linux and WebAssembly, each with a file of its own beside it:
// platform_linux.cpp, platform_emscripten.cpp) and platform_windows.cpp
// implement it, and the build compiles the ones for its target. Callers
// never test the operating system themselves.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Brantoxel::Platform {

// The system's name as the "compiler" command shows it.
extern const char* const SystemName;

// What separates the directories of a search path ("SyzygyPath"): ':' on
// POSIX, ';' on Windows, where ':' follows every drive letter.
extern const char PathListSeparator;

// The next line of the command loop's input, without its end of line;
// false at the end of input. A native process reads std::cin (so the debug
// log's copy of it sees every line); a WebAssembly engine gets its lines
// from the page or from Node.js by calls into the module, since a blocking
// read of the host's input would hold the host's thread up.
bool readInputLine(std::string& line);

// The most memory the process can ever have, in bytes, where the platform
// fixes it (WebAssembly's address space and the module's maximum), so that
// a request beyond it is the platform's limit rather than the machine's; 0
// where only the machine's memory limits it.
size_t memoryCeiling();

// Memory aligned to `alignment` (a power of two). A large block gets huge
// pages where the system allows them: the advice to use them on Linux,
// large pages on Windows when the account may lock memory. Returns nullptr
// on failure. Free with freeLarge.
void* allocateLarge(size_t size, size_t alignment);
void freeLarge(void* block);

// Milliseconds from an arbitrary fixed origin; never goes backwards.
int64_t nowMs();

// Current working directory, or empty when it cannot be read.
std::string currentDirectory();

// A read-only mapping of a whole file. `data` is nullptr when the file cannot
// be opened or mapped (or is empty).
struct FileMapping {
    const uint8_t* data = nullptr;
    size_t size = 0;
    void* handle = nullptr;
};
FileMapping mapFile(const std::string& path);
void unmapFile(FileMapping& mapping);
bool fileExists(const std::string& path);
// Size in bytes of a file that can be opened for reading, or -1.
int64_t fileSize(const std::string& path);

// An exclusive lock on a file (created, empty, when missing), for one writer
// of a directory at a time. It never waits: a second lock on the same file,
// from another process or from this one, is refused while the first is held.
// The system drops a lock when its holder releases it or ends, however it
// ends, so no lock outlives the process that took it. Advisory: it binds
// only those who ask for it, and the file itself stays. A WebAssembly
// runtime grants every lock: it runs no second process to keep out.
class FileLock {
public:
    enum Outcome { Held, Busy, Failed };

    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept : handle(other.handle) { other.handle = NoHandle; }
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle = other.handle;
            other.handle = NoHandle;
        }
        return *this;
    }
    ~FileLock() { release(); }

    // Any lock held before is released first.
    Outcome acquire(const std::string& path);
    void release();
    bool held() const { return handle != NoHandle; }

private:
    // Neither a descriptor nor a valid HANDLE (INVALID_HANDLE_VALUE is -1).
    static constexpr intptr_t NoHandle = -1;
    intptr_t handle = NoHandle;  // the open file's descriptor, or its Windows HANDLE
};

// A native thread with an explicit stack size, running `body` until it returns.
class NativeThread {
public:
    NativeThread() = default;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    ~NativeThread();

    // Returns false when the thread could not be created.
    bool start(size_t stackSize, std::function<void()> body);
    void join();
    bool joinable() const { return started; }

private:
    std::function<void()> work;
    uintptr_t handle = 0;  // pthread_t, or the Windows thread's HANDLE
    bool started = false;
};

} // namespace Brantoxel::Platform
