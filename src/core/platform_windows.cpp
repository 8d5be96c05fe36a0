#include "core/platform.h"

#include <iostream>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace Brantoxel::Platform {

const char* const SystemName = "Windows";
const char PathListSeparator = ';';

bool readInputLine(std::string& line) { return bool(std::getline(std::cin, line)); }
size_t memoryCeiling() { return 0; }

namespace {

// The console's three streams carry bytes as they are, as on Linux. In the C
// runtime's default text mode every "\n" written would leave as "\r\n", and
// a Ctrl-Z read would end the input; GUIs talk to engines through pipes and
// handle either line end, so the engine writes "\n" and the command loop
// drops the "\r" of a "\r\n" it reads. Set before main runs, so that every
// program on the engine's libraries (the engine, the tests) gets it without
// asking.
// A program started without some of its streams (no console, no pipe) has
// no descriptor for them to change.
bool setBinaryConsole() {
    for (FILE* stream : {stdin, stdout, stderr})
        if (const int descriptor = _fileno(stream); descriptor >= 0) _setmode(descriptor, _O_BINARY);
    return true;
}
const bool ConsoleIsBinary = setBinaryConsole();

// Large pages need the "Lock pages in memory" right (SeLockMemoryPrivilege),
// which an administrator grants to an account; the process must also switch
// it on. Returns whether it is on now.
bool enableLockMemoryPrivilege() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
    CloseHandle(token);
    return enabled;
}

// Large pages come aligned to their own size, which is at least any
// alignment asked for here (2 MiB at most).
void* allocateLargePages(size_t size, size_t alignment) {
    const size_t pageSize = GetLargePageMinimum();
    if (pageSize == 0 || size < pageSize || alignment > pageSize) return nullptr;
    static const bool privileged = enableLockMemoryPrivilege();
    if (!privileged) return nullptr;
    const size_t rounded = (size + pageSize - 1) / pageSize * pageSize;
    return VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}

// VirtualAlloc places blocks at 64 KiB boundaries. For a larger alignment,
// reserve enough to hold an aligned block, give that back and take the
// aligned block inside it; another thread may take the address in between,
// hence the retries.
void* allocatePages(size_t size, size_t alignment) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (alignment <= system.dwAllocationGranularity)
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* probe = VirtualAlloc(nullptr, size + alignment, MEM_RESERVE, PAGE_NOACCESS);
        if (!probe) return nullptr;
        const uintptr_t aligned = (uintptr_t(probe) + alignment - 1) & ~(uintptr_t(alignment) - 1);
        VirtualFree(probe, 0, MEM_RELEASE);
        if (void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return block;
    }
    return nullptr;
}

HANDLE openForReading(const std::string& path, DWORD flags) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

} // namespace

// Both kinds of block are whole VirtualAlloc reservations, which one
// VirtualFree releases, and come zeroed.
void* allocateLarge(size_t size, size_t alignment) {
    if (size == 0) size = 1;
    if (void* block = allocateLargePages(size, alignment)) return block;
    return allocatePages(size, alignment);
}

void freeLarge(void* block) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// The performance counter runs at a fixed rate from boot; whole seconds and
// the remainder are scaled apart so the product cannot overflow.
int64_t nowMs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const int64_t ticks = counter.QuadPart;
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

// Paths go through the narrow ("A") functions, in the system's code page,
// as std::ifstream opens them.
std::string currentDirectory() {
    const DWORD length = GetCurrentDirectoryA(0, nullptr);
    if (length == 0) return {};
    std::string directory(length, '\0');
    const DWORD written = GetCurrentDirectoryA(length, directory.data());
    if (written == 0 || written >= length) return {};
    directory.resize(written);
    return directory;
}

FileMapping mapFile(const std::string& path) {
    FileMapping mapping;
    HANDLE file = openForReading(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS);
    if (file == INVALID_HANDLE_VALUE) return mapping;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        CloseHandle(file);
        return mapping;
    }
    // The mapping object keeps the file open; its handle is the one to close.
    HANDLE object = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!object) return mapping;
    void* data = MapViewOfFile(object, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
        CloseHandle(object);
        return mapping;
    }
    mapping.data = static_cast<const uint8_t*>(data);
    mapping.size = size_t(size.QuadPart);
    mapping.handle = object;
    return mapping;
}

void unmapFile(FileMapping& mapping) {
    if (mapping.handle) {
        UnmapViewOfFile(mapping.data);
        CloseHandle(mapping.handle);
    }
    mapping = FileMapping{};
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t fileSize(const std::string& path) {
    HANDLE file = openForReading(path, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size;
    const int64_t result = GetFileSizeEx(file, &size) ? int64_t(size.QuadPart) : -1;
    CloseHandle(file);
    return result;
}

// Every sharing mode: a second writer must get as far as the lock and be
// told it is taken, not fail to open the file. The one byte locked lies
// beyond the end of the empty file, which LockFileEx allows.
FileLock::Outcome FileLock::acquire(const std::string& path) {
    release();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed;
    OVERLAPPED start{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return busy ? Busy : Failed;
    }
    handle = reinterpret_cast<intptr_t>(file);
    return Held;
}

void FileLock::release() {
    if (handle == NoHandle) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NoHandle;
}

NativeThread::~NativeThread() { join(); }

// The stack size is the thread's reservation, not its first commit: the
// search recurses deep, and Windows gives a new thread 1 MiB by default.
bool NativeThread::start(size_t stackSize, std::function<void()> body) {
    work = std::move(body);
    auto entry = [](void* self) -> DWORD {
        static_cast<NativeThread*>(self)->work();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, stackSize, entry, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    started = thread != nullptr;
    if (started) handle = reinterpret_cast<uintptr_t>(thread);
    return started;
}

void NativeThread::join() {
    if (!started) return;
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    started = false;
}

} // namespace Brantoxel::Platform
