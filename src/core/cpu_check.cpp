// Compiled for the plainest level whatever the build's (see cpu_check.h):
// only constants from arch.h and the C library's write and _exit. Nothing
// from the C++ library, whose inline functions may be emitted by other files
// with wide instructions and shared with this one by the linker.

#include "core/cpu_check.h"

#include <unistd.h>

#include "core/arch.h"

namespace Brantoxel::CpuCheck {

namespace {

constexpr const char* FeatureNames[FeatureCount] = {
    "SSE3", "SSSE3", "SSE4.1", "SSE4.2", "POPCNT", "CMPXCHG16B", "LAHF/SAHF", "AVX",
    "AVX2", "BMI1", "BMI2", "F16C", "FMA", "LZCNT", "MOVBE", "XSAVE",
    "AVX-512F", "AVX-512BW", "AVX-512CD", "AVX-512DQ", "AVX-512VL", "AVX-512 VNNI",
};

// Appends `text` to the line, keeping room for the terminating zero.
struct Line {
    char* out;
    size_t size, length = 0;
    void add(const char* text) {
        for (; *text; ++text)
            if (length + 1 < size) out[length++] = *text;
        if (size) out[length < size ? length : size - 1] = '\0';
    }
};

} // namespace

uint32_t requiredFeatures() {
    if (Arch::HasVnni) return VnniLevel;
    if (Arch::HasAvx512) return Avx512Level;
    if (Arch::HasAvx2) return Avx2Level;
    if (Arch::HasSse41) return Sse41PopcntLevel;
    return 0;
}

size_t describeMissing(uint32_t missing, char* out, size_t size) {
    Line line{out, size};
    line.add("This Brantoxel was built for the ");
    line.add(Arch::Level);
    line.add(" instruction-set level, but this processor lacks");
    for (int i = 0; i < FeatureCount; ++i)
        if (missing & (1u << i)) {
            line.add(" ");
            line.add(FeatureNames[i]);
        }
    line.add(" (use a build of a lower level, such as the plain x86-64 download, or build from the sources on this machine with: make build).");
    return line.length;
}

void checkProcessor() {
    uint32_t missing = requiredFeatures() & ~processorFeatures();
    if (!missing) return;
    char line[512];
    size_t length = describeMissing(missing, line, sizeof line - 1);
    line[length++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, line, length);
    (void)ignored;
    _exit(1);
}

} // namespace Brantoxel::CpuCheck
