#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/arch.h"
#include "core/cpu_check.h"

using namespace Brantoxel;
using namespace Brantoxel::CpuCheck;

TEST(CpuCheck, EachLevelNeedsWhatItsCompilerFlagsAllow) {
    const uint32_t required = requiredFeatures();
    if (!Arch::HasSse2) {
        // ARM64's one level is what every AArch64 processor has.
        EXPECT_EQ(required, 0u);
        return;
    }
    EXPECT_EQ((required & Popcnt) != 0, Arch::HasPopcnt);
    EXPECT_EQ((required & Sse41) != 0, Arch::HasSse41);
    EXPECT_EQ((required & (Avx2 | Bmi2 | Fma)) != 0, Arch::HasAvx2);
    EXPECT_EQ((required & (Avx512F | Avx512Bw)) != 0, Arch::HasAvx512);
    EXPECT_EQ((required & Avx512Vnni) != 0, Arch::HasVnni);
    // Running at all means the processor passed; the detection agrees.
    EXPECT_EQ(required & ~processorFeatures(), 0u);
}

TEST(CpuCheck, MessageIsOneLineNamingTheLevelAndWhatIsMissing) {
    char line[512];
    size_t length = describeMissing(Avx2 | Bmi2 | Avx512Vnni, line, sizeof line);
    const std::string text(line);
    EXPECT_EQ(text.size(), length);
    EXPECT_NE(text.find(std::string("built for the ") + Arch::Level + " instruction-set level"), std::string::npos);
    EXPECT_NE(text.find("lacks AVX2 BMI2 AVX-512 VNNI ("), std::string::npos) << text;
    EXPECT_NE(text.find("plain x86-64 download"), std::string::npos);
    EXPECT_NE(text.find("make build"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // A short buffer gets a terminated prefix.
    char small[8];
    EXPECT_EQ(describeMissing(Avx2, small, sizeof small), 7u);
    EXPECT_EQ(std::string(small), text.substr(0, 7));
}

// The real binary on an emulated plain x86-64 processor (SSE3, no SSSE3 or
// POPCNT), where qemu's user-mode emulator is installed: a build above
// x86-64 must stop before printing anything with the one line and status 1,
// and the portable build must run.
TEST(CpuCheck, BinaryOnAPlainX86_64) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime starts ahead of the check, reserving more
    // address space than the emulator can give.
    GTEST_SKIP() << "not under a sanitizer";
#endif
    if (!Arch::HasSse2) GTEST_SKIP() << "not an x86-64 build";
    if (std::system("command -v qemu-x86_64 >/dev/null 2>&1") != 0) GTEST_SKIP() << "qemu-x86_64 not installed";
    const std::string command = std::string("printf 'uci\\nposition startpos moves e2e4\\ngo depth 3\\nisready\\nquit\\n' | ") +
                                "qemu-x86_64 -cpu qemu64 " + BRANTOXEL_BINARY + " 2>&1; echo \"exit status $?\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);

    if (Arch::HasSse41) {
        const std::string expected = std::string("This Brantoxel was built for the ") + Arch::Level;
        EXPECT_EQ(output.rfind(expected, 0), 0u) << output;
        EXPECT_EQ(output.find('\n'), output.find("exit status") - 1) << output;
        EXPECT_NE(output.find("exit status 1"), std::string::npos) << output;
    } else {
        EXPECT_NE(output.find("uciok"), std::string::npos) << output;
        EXPECT_NE(output.find("bestmove"), std::string::npos) << output;
        EXPECT_NE(output.find("readyok"), std::string::npos) << output;
        EXPECT_NE(output.find("exit status 0"), std::string::npos) << output;
    }
}
