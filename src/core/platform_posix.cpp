/*
 * Implements the memory, file, lock and thread services that the POSIX targets share. Failures
 * come back as values (a null pointer, an empty string, -1, false or an outcome), so callers must
 * test each result. A mapping is held until unmapFile, while a lock and a thread are also given up
 * by their owners' destructors.
 */
#include "core/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Brantoxel::Platform {

const char PathListSeparator = ':';

void* allocateLarge(size_t size, size_t alignment) {
    // aligned_alloc is given a multiple of the alignment: 100 bytes at alignment 64 become 128.
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
#if defined(MADV_HUGEPAGE)
    // Only advice: if the system declines, the block keeps ordinary pages and stays usable.
    if (block && rounded >= (size_t(2) << 20)) madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void freeLarge(void* block) { std::free(block); }

std::string currentDirectory() {
    std::vector<char> buffer(40000);
    if (!getcwd(buffer.data(), buffer.size())) return {};
    return std::string(buffer.data());
}

FileMapping mapFile(const std::string& path) {
    FileMapping mapping;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd == -1) return mapping;
    struct stat st;
    // mmap rejects a length of zero, so an empty file ends here with `data` null.
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return mapping;
    }
    // The mapping stays valid after its descriptor is closed.
    void* data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return mapping;
#if defined(MADV_RANDOM)
    madvise(data, size_t(st.st_size), MADV_RANDOM);
#endif
    mapping.data = static_cast<const uint8_t*>(data);
    mapping.size = size_t(st.st_size);
    mapping.handle = data;
    return mapping;
}

void unmapFile(FileMapping& mapping) {
    if (mapping.handle) munmap(mapping.handle, mapping.size);
    // Clearing the fields makes a second call do nothing.
    mapping = FileMapping{};
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t fileSize(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd == -1) return -1;
    struct stat st;
    int64_t size = fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    ::close(fd);
    return size;
}

// flock rather than fcntl's record locks: those belong to the process, so a
// second lock from the same process would be granted, and closing any
// descriptor of the file would drop them. Close-on-exec keeps a started
// program from holding the lock on after this process ends.
FileLock::Outcome FileLock::acquire(const std::string& path) {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd == -1) return Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close, which may overwrite it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Busy : Failed;
    }
    handle = fd;
    return Held;
}

void FileLock::release() {
    if (handle == NoHandle) return;
    ::close(int(handle));
    handle = NoHandle;
}

NativeThread::~NativeThread() { join(); }

bool NativeThread::start(size_t stackSize, std::function<void()> body) {
    // Stored before the thread exists, because the new thread reads `work` through `this`; the
    // object must therefore outlive the thread, which the join in the destructor ensures.
    work = std::move(body);
    auto entry = [](void* self) -> void* {
        static_cast<NativeThread*>(self)->work();
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    started = pthread_create(&thread, &attr, entry, this) == 0;
    pthread_attr_destroy(&attr);
    if (started) handle = uintptr_t(thread);
    return started;
}

void NativeThread::join() {
    // Makes a repeated join, or one without a started thread, return at once.
    if (!started) return;
    pthread_join(pthread_t(handle), nullptr);
    started = false;
}

} // namespace Brantoxel::Platform
