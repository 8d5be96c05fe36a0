#pragma once
// The build's instruction-set level as plain constants. CMake (cmake/arch.cmake)
// defines BRANTOXEL_USE_* and the level's name; nothing else in the code tests
// compiler ISA macros. Each x86-64 level includes everything below it:
//   x86-64 < sse41-popcnt < avx2 < avx512 < vnni
// ARM64 has the one level arm64 (NEON and a popcount instruction), and
// WebAssembly the one level wasm (128-bit SIMD and the popcount instruction).
// Only constants live here: the processor check (cpu_check.cpp) includes this
// header from code that must stay free of anything compiled for the level.

namespace Brantoxel::Arch {

#if defined(BRANTOXEL_USE_SSE2)
constexpr bool HasSse2 = true;
#else
constexpr bool HasSse2 = false;
#endif

#if defined(BRANTOXEL_USE_SSE41)
constexpr bool HasSse41 = true;
#else
constexpr bool HasSse41 = false;
#endif

#if defined(BRANTOXEL_USE_POPCNT)
constexpr bool HasPopcnt = true;
#else
constexpr bool HasPopcnt = false;
#endif

#if defined(BRANTOXEL_USE_AVX2)
constexpr bool HasAvx2 = true;
#else
constexpr bool HasAvx2 = false;
#endif

#if defined(BRANTOXEL_USE_BMI2)
constexpr bool HasBmi2 = true;
#else
constexpr bool HasBmi2 = false;
#endif

#if defined(BRANTOXEL_USE_AVX512)
constexpr bool HasAvx512 = true;
#else
constexpr bool HasAvx512 = false;
#endif

#if defined(BRANTOXEL_USE_VNNI)
constexpr bool HasVnni = true;
#else
constexpr bool HasVnni = false;
#endif

#if defined(BRANTOXEL_USE_NEON)
constexpr bool HasNeon = true;
#else
constexpr bool HasNeon = false;
#endif

#if defined(BRANTOXEL_USE_WASM_SIMD)
constexpr bool HasWasmSimd = true;
#else
constexpr bool HasWasmSimd = false;
#endif

#if defined(BRANTOXEL_ARCH_LEVEL)
constexpr const char* Level = BRANTOXEL_ARCH_LEVEL;
#else
constexpr const char* Level = "x86-64";
#endif

// Chosen by BRANTOXEL_ARCH=native: the highest level of the build machine.
#if defined(BRANTOXEL_ARCH_NATIVE) && BRANTOXEL_ARCH_NATIVE
constexpr bool Native = true;
#else
constexpr bool Native = false;
#endif

// Text for the "compiler" command: the instruction sets in use, then the level.
constexpr const char* Settings =
    HasVnni       ? " SSE2 SSE41 POPCNT AVX2 BMI2 AVX512 VNNI"
    : HasAvx512   ? " SSE2 SSE41 POPCNT AVX2 BMI2 AVX512"
    : HasAvx2     ? " SSE2 SSE41 POPCNT AVX2 BMI2"
    : HasSse41    ? " SSE2 SSE41 POPCNT"
    : HasSse2     ? " SSE2"
    : HasNeon     ? " NEON POPCNT"
    : HasWasmSimd ? " SIMD128 POPCNT"
                  : "";

} // namespace Brantoxel::Arch
