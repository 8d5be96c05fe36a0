// What an x86-64 processor offers, by cpuid and xgetbv. Compiled for plain
// x86-64 with the rest of the check (see cpu_check.h); the compiler's cpuid
// helpers are static inline.

#include <cpuid.h>

#include "core/cpu_check.h"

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

} // namespace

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

} // namespace Brantoxel::CpuCheck
