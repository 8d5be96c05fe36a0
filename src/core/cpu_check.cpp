// Compiled for plain x86-64 whatever the build's level (see cpu_check.h):
// only constants from arch.h, the compiler's cpuid helpers (static inline)
// and the C library's write and _exit. Nothing from the C++ library, whose
// inline functions may be emitted by other files with wide instructions and
// shared with this one by the linker.

#include "core/cpu_check.h"

#include <cpuid.h>
#include <unistd.h>

#include "core/arch.h"

namespace Brantoxel::CpuCheck {

namespace {

struct Registers {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers cpuid(unsigned leaf, unsigned subleaf = 0) {
    Registers r;
    if (!__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = Registers{};
    return r;
}

// The register state the operating system saves on a context switch.
uint64_t enabledState() {
    unsigned low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t(high) << 32 | low;
}

bool bit(unsigned word, int n) { return (word >> n) & 1; }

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

// Runs before the static initialisers of the program.
void checkBeforeStart(int, char**, char**) { checkProcessor(); }

} // namespace

uint32_t requiredFeatures() {
    if (Arch::HasVnni) return VnniLevel;
    if (Arch::HasAvx512) return Avx512Level;
    if (Arch::HasAvx2) return Avx2Level;
    if (Arch::HasSse41) return Sse41PopcntLevel;
    return 0;
}

uint32_t processorFeatures() {
    const unsigned maxLeaf = cpuid(0).eax, maxExtended = cpuid(0x80000000).eax;
    const Registers basic = cpuid(1);
    const Registers extended = maxLeaf >= 7 ? cpuid(7) : Registers{};
    const Registers amd = maxExtended >= 0x80000001 ? cpuid(0x80000001) : Registers{};

    // XGETBV exists only when the operating system has turned on XSAVE.
    const uint64_t state = bit(basic.ecx, 27) ? enabledState() : 0;
    const bool ymmSaved = (state & 0x6) == 0x6;     // SSE and AVX state
    const bool zmmSaved = (state & 0xE6) == 0xE6;   // plus the mask and both ZMM halves

    struct Source {
        Feature feature;
        unsigned word;
        int bit;
        bool enabled;
    };
    const Source sources[] = {
        {Sse3, basic.ecx, 0, true},          {Ssse3, basic.ecx, 9, true},
        {Sse41, basic.ecx, 19, true},        {Sse42, basic.ecx, 20, true},
        {Popcnt, basic.ecx, 23, true},       {Cx16, basic.ecx, 13, true},
        {LahfSahf, amd.ecx, 0, true},        {Avx, basic.ecx, 28, ymmSaved},
        {Avx2, extended.ebx, 5, ymmSaved},   {Bmi1, extended.ebx, 3, true},
        {Bmi2, extended.ebx, 8, true},       {F16c, basic.ecx, 29, ymmSaved},
        {Fma, basic.ecx, 12, ymmSaved},      {Lzcnt, amd.ecx, 5, true},
        {Movbe, basic.ecx, 22, true},        {Xsave, basic.ecx, 26, true},
        {Avx512F, extended.ebx, 16, zmmSaved}, {Avx512Bw, extended.ebx, 30, zmmSaved},
        {Avx512Cd, extended.ebx, 28, zmmSaved}, {Avx512Dq, extended.ebx, 17, zmmSaved},
        {Avx512Vl, extended.ebx, 31, zmmSaved}, {Avx512Vnni, extended.ecx, 11, zmmSaved},
    };
    uint32_t features = 0;
    for (const Source& s : sources)
        if (bit(s.word, s.bit) && s.enabled) features |= s.feature;
    return features;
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
    line.add(" (build it with: make build, on this machine; or make build ARCH=x86-64 for any x86-64).");
    return line.length;
}

// A pointer in the pre-initialisation array is called with the program's
// arguments before any constructor of the executable.
__attribute__((section(".preinit_array"), used)) void (*const RunCheckBeforeStart)(int, char**, char**) =
    &checkBeforeStart;

} // namespace Brantoxel::CpuCheck
