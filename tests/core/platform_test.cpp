#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"
#include "support/scratch.h"

using namespace Brantoxel;

namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps;
// empty where the kernel offers no such file.
std::string mappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start, end;
        char dash;
        std::istringstream range(line);
        if (line.find(':') == std::string::npos || line.find(':') > line.find(' ')) {
            if (range >> std::hex >> start >> dash >> end && dash == '-') inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

// Recurses through `bytes` of stack in frames of 64 KiB, touching both ends
// of each, and returns how many frames it went down. The frame is read after
// the call returns, so the compiler cannot turn the recursion into a loop.
size_t useStack(size_t bytes) {
    volatile char frame[64 * 1024];
    frame[0] = 1;
    frame[sizeof frame - 1] = 1;
    const size_t below = bytes <= sizeof frame ? 0 : useStack(bytes - sizeof frame);
    return below + size_t(frame[0]);
}

} // namespace

// Large blocks come aligned and zeroable, and where the kernel has
// transparent huge pages they carry the advice to use them ("hg" among the
// mapping's flags), the hash table's and the network's only request for
// huge pages.
TEST(Platform, LargeBlocksAreAlignedAndAdvisedForHugePages) {
    const size_t size = size_t(8) << 20, alignment = size_t(2) << 20;
    void* block = Platform::allocateLarge(size, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    std::memset(block, 0, size);

    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    const std::string flags = mappingFlags(block);
    Platform::freeLarge(block);
#if defined(BRANTOXEL_EMULATOR)
    GTEST_SKIP() << "the emulator takes the advice without passing it on";
#endif
    if (modes.empty() || modes.find("[never]") != std::string::npos || flags.empty())
        GTEST_SKIP() << "no transparent huge pages here";
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

// Both sides of the platform layer must give any alignment asked for, the
// hash table's 2 MiB (beyond Windows' 64 KiB allocation granularity) as much
// as the network's cache lines, for blocks of any size.
TEST(Platform, LargeBlocksOfAnySizeAndAlignment) {
    const std::pair<size_t, size_t> rows[] = {
        {1, 64}, {4096, 64}, {(size_t(3) << 20) + 5, 64}, {100000, size_t(2) << 20}, {(size_t(5) << 20) + 1, size_t(2) << 20},
    };
    for (const auto& [size, alignment] : rows) {
        auto* block = static_cast<uint8_t*>(Platform::allocateLarge(size, alignment));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << size << " at " << alignment;
        block[0] = block[size - 1] = 0x5A;
        EXPECT_EQ(block[size - 1], 0x5A);
        Platform::freeLarge(block);
    }
    Platform::freeLarge(nullptr);
}

// A mapping shows the file's bytes; a file that cannot be mapped gives no
// data, and the queries tell files from directories and missing paths.
TEST(Platform, FilesMappedWholeAndQueried) {
    Testing::ScratchDirectory scratch;
    const std::string file = (scratch.path / "table.bin").string(), empty = (scratch.path / "empty.bin").string();
    std::vector<char> bytes(100003);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 256);
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(empty, std::ios::binary).flush();

    Platform::FileMapping mapping = Platform::mapFile(file);
    ASSERT_NE(mapping.data, nullptr);
    ASSERT_EQ(mapping.size, bytes.size());
    EXPECT_EQ(0, std::memcmp(mapping.data, bytes.data(), bytes.size()));
    Platform::unmapFile(mapping);
    EXPECT_EQ(mapping.data, nullptr);
    EXPECT_EQ(mapping.size, 0u);

    const std::string missing = (scratch.path / "missing.bin").string(), directory = scratch.path.string();
    for (const std::string& path : {empty, missing, directory}) EXPECT_EQ(Platform::mapFile(path).data, nullptr) << path;
    EXPECT_TRUE(Platform::fileExists(file));
    EXPECT_TRUE(Platform::fileExists(empty));
    EXPECT_FALSE(Platform::fileExists(missing));
    EXPECT_FALSE(Platform::fileExists(directory));
    EXPECT_EQ(Platform::fileSize(file), int64_t(bytes.size()));
    EXPECT_EQ(Platform::fileSize(empty), 0);
    EXPECT_EQ(Platform::fileSize(missing), -1);
}

// Search threads recurse deep: a thread gets the stack it asks for, more
// than a new thread has by default (8 MiB on Linux, 1 MiB on Windows).
TEST(Platform, ThreadsRunOnTheStackTheyAskFor) {
    Platform::NativeThread thread;
    size_t frames = 0;
    ASSERT_TRUE(thread.start(size_t(32) << 20, [&] { frames = useStack(size_t(24) << 20); }));
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(frames, 384u);
}

// Milliseconds that never go backwards and keep pace with the system's
// steady clock; the directory the process is in.
TEST(Platform, ClockAndCurrentDirectory) {
    int64_t previous = Platform::nowMs();
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = Platform::nowMs();
        ASSERT_GE(now, previous);
        previous = now;
    }
    const int64_t start = Platform::nowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(Platform::nowMs() - start, 29);

    Testing::ScratchDirectory scratch;
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path);
    const std::string reported = Platform::currentDirectory(), expected = std::filesystem::current_path().string();
    std::filesystem::current_path(saved);
    EXPECT_EQ(reported, expected);
    EXPECT_TRUE(std::filesystem::equivalent(reported, scratch.path)) << reported;
}
