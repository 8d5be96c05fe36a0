#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform.h"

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
    if (modes.empty() || modes.find("[never]") != std::string::npos || flags.empty())
        GTEST_SKIP() << "no transparent huge pages here";
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}
