#pragma once
// A directory of the running test's own under the system's temporary
// directory, removed with everything in it at the end. Portable (the Windows
// build's tests use it too): named after the test and the clock, not made by
// mkdtemp.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace Brantoxel::Testing {

struct ScratchDirectory {
    std::filesystem::path path;

    ScratchDirectory() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        path = std::filesystem::temp_directory_path() /
               ("brantoxel-" + std::string(test ? test->name() : "test") + "-" + std::to_string(ticks));
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};

} // namespace Brantoxel::Testing
