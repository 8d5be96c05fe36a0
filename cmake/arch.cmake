# Maps BRANTOXEL_ARCH to compiler flags and to the definitions core/arch.h reads.
# sse2 (default) runs on every x86-64; avx2 and native are opt-in.
set(BRANTOXEL_ARCH "sse2" CACHE STRING "Target instruction set: sse2, avx2 or native")
set_property(CACHE BRANTOXEL_ARCH PROPERTY STRINGS sse2 avx2 native)

if(BRANTOXEL_ARCH STREQUAL "sse2")
  set(BRANTOXEL_ARCH_FLAGS -march=x86-64 -mtune=generic -msse2 -mno-popcnt)
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_SSE2)
elseif(BRANTOXEL_ARCH STREQUAL "avx2")
  set(BRANTOXEL_ARCH_FLAGS -march=x86-64 -msse2 -mavx2)
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_SSE2 BRANTOXEL_USE_AVX2)
elseif(BRANTOXEL_ARCH STREQUAL "native")
  set(BRANTOXEL_ARCH_FLAGS -march=native)
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_SSE2)
else()
  message(FATAL_ERROR "Unknown BRANTOXEL_ARCH '${BRANTOXEL_ARCH}' (sse2, avx2 or native)")
endif()
