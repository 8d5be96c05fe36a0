#pragma once
// Does this processor run this build? A binary built for a level above
// x86-64 checks the processor (and that the operating system saves the wide
// registers) before anything else in the program runs, and when something is
// missing prints one line naming it and exits with status 1, where it would
// otherwise die on an illegal instruction somewhere later.
//
// The check runs ahead of every static initialiser (from the executable's
// pre-initialisation array on Linux, cpu_check_start_elf.cpp; from the C
// runtime's initialiser list on Windows, cpu_check_start_windows.cpp): any
// of those may already hold wide instructions, and so may code inlined
// across files by link-time optimisation. For the same reason the check's
// files are compiled on their own for the family's plainest level, without
// link-time optimisation or sanitizers, and call nothing but the C library.
//
// The features are those of x86-64; on ARM64 there is one level, the
// processor family's baseline, and nothing to check.

#include <cstddef>
#include <cstdint>

namespace Brantoxel::CpuCheck {

// One bit per feature the levels' -march options allow the compiler to use.
enum Feature : uint32_t {
    Sse3 = 1u << 0,
    Ssse3 = 1u << 1,
    Sse41 = 1u << 2,
    Sse42 = 1u << 3,
    Popcnt = 1u << 4,
    Cx16 = 1u << 5,
    LahfSahf = 1u << 6,
    Avx = 1u << 7,  // includes the operating system saving the YMM registers
    Avx2 = 1u << 8,
    Bmi1 = 1u << 9,
    Bmi2 = 1u << 10,
    F16c = 1u << 11,
    Fma = 1u << 12,
    Lzcnt = 1u << 13,
    Movbe = 1u << 14,
    Xsave = 1u << 15,
    Avx512F = 1u << 16,  // includes the operating system saving the ZMM and mask registers
    Avx512Bw = 1u << 17,
    Avx512Cd = 1u << 18,
    Avx512Dq = 1u << 19,
    Avx512Vl = 1u << 20,
    Avx512Vnni = 1u << 21,
};
constexpr int FeatureCount = 22;

// What each level's -march implies (the x86-64 psABI levels v2 to v4).
constexpr uint32_t Sse41PopcntLevel = Sse3 | Ssse3 | Sse41 | Popcnt;
constexpr uint32_t X86_64V2 = Sse41PopcntLevel | Sse42 | Cx16 | LahfSahf;
constexpr uint32_t Avx2Level = X86_64V2 | Avx | Avx2 | Bmi1 | Bmi2 | F16c | Fma | Lzcnt | Movbe | Xsave;
constexpr uint32_t Avx512Level = Avx2Level | Avx512F | Avx512Bw | Avx512Cd | Avx512Dq | Avx512Vl;
constexpr uint32_t VnniLevel = Avx512Level | Avx512Vnni;

// The features this build was compiled to use.
uint32_t requiredFeatures();

// The features this processor (and its operating system) offers
// (cpu_features_x86_64.cpp, or cpu_features_arm64.cpp where there are none).
uint32_t processorFeatures();

// When the processor lacks a feature of the build: the line on standard
// error and exit status 1. The start hooks call it.
void checkProcessor();

// The line printed when `missing` is not empty: the build's level and the
// missing features by name. Writes at most `size` bytes including the
// terminating zero; returns the length.
size_t describeMissing(uint32_t missing, char* out, size_t size);

} // namespace Brantoxel::CpuCheck
