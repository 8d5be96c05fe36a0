#pragma once
// The build's instruction-set choice as plain constants. CMake (cmake/arch.cmake)
// defines BRANTOXEL_USE_*; nothing else in the code tests compiler ISA macros.

namespace Brantoxel::Arch {

#if defined(BRANTOXEL_USE_AVX2)
constexpr bool HasAvx2 = true;
#else
constexpr bool HasAvx2 = false;
#endif

#if defined(BRANTOXEL_USE_SSE2)
constexpr bool HasSse2 = true;
#else
constexpr bool HasSse2 = false;
#endif

// Text for the "compiler" command.
#if defined(BRANTOXEL_USE_AVX2)
constexpr const char* Settings = " SSE2 AVX2";
#elif defined(BRANTOXEL_USE_SSE2)
constexpr const char* Settings = " SSE2";
#else
constexpr const char* Settings = "";
#endif

} // namespace Brantoxel::Arch
