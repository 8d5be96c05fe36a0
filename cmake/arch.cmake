# Maps BRANTOXEL_ARCH, the instruction-set level, to compiler flags and to the
# definitions core/arch.h reads. Nothing else in the build or the code makes
# that mapping.
#
# x86-64 levels (Linux and Windows), each a superset of the one before:
#   x86-64        any x86-64 processor: SSE2, no popcount instruction
#   sse41-popcnt  SSE4.1 (with SSSE3) and POPCNT
#   avx2          x86-64-v3: AVX2, BMI1/2, FMA, LZCNT, MOVBE
#   avx512        x86-64-v4: AVX-512 F, BW, CD, DQ, VL
#   vnni          avx512 plus AVX-512 VNNI
# ("sse2" and "x86_64" are other names of x86-64.)
# The ARM64 level (Linux):
#   arm64         any ARMv8-A processor: NEON and the CNT popcount are part of it
# ("aarch64" is another name of arm64.)
# The WebAssembly level (emscripten, cmake/toolchains/wasm.cmake):
#   wasm          128-bit SIMD (every current browser and Node.js 16 on) and
#                 the popcount instruction, which is part of the core set
# And on either processor family:
#   native        the highest level that the build machine runs, tuned for it;
#                 a cross build has no such machine, so it must name a level
#
# Each x86-64 level compiles with exactly one -march (plus -mavx512vnni for
# vnni), so the processor check in core/cpu_check.cpp can test every feature
# the compiler was allowed to use: what each -march implies is listed there.

if(EMSCRIPTEN)
  set(brantoxel_family wasm)
  set(brantoxel_levels wasm)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(brantoxel_family arm64)
  set(brantoxel_levels arm64)
else()
  set(brantoxel_family x86-64)
  set(brantoxel_levels x86-64 sse41-popcnt avx2 avx512 vnni)
endif()

if(CMAKE_CROSSCOMPILING)
  list(GET brantoxel_levels 0 arch_default)
  string(REPLACE ";" ", " arch_choices "${brantoxel_levels}")
else()
  set(arch_default native)
  string(REPLACE ";" ", " arch_choices "${brantoxel_levels};native")
endif()
set(BRANTOXEL_ARCH "${arch_default}" CACHE STRING "Instruction-set level: ${arch_choices}")
set_property(CACHE BRANTOXEL_ARCH PROPERTY STRINGS ${brantoxel_levels} native)

function(brantoxel_level_flags level out)
  if(level STREQUAL "x86-64")
    set(flags -march=x86-64)
  elseif(level STREQUAL "sse41-popcnt")
    set(flags -march=x86-64 -msse4.1 -mpopcnt)
  elseif(level STREQUAL "avx2")
    set(flags -march=x86-64-v3)
  elseif(level STREQUAL "avx512")
    set(flags -march=x86-64-v4)
  elseif(level STREQUAL "vnni")
    set(flags -march=x86-64-v4 -mavx512vnni)
  elseif(level STREQUAL "arm64")
    set(flags -march=armv8-a)
  elseif(level STREQUAL "wasm")
    set(flags -msimd128)
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# The instruction-set macros (__AVX2__ and the like) a compiler defines for
# the given flags; empty when it rejects them.
function(brantoxel_isa_macros flags out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -dM -E -x c++ /dev/null
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE failed)
  set(macros "")
  if(NOT failed)
    string(REGEX MATCHALL "#define __[A-Z0-9_]+__ " found "${text}")
    foreach(line IN LISTS found)
      string(REGEX REPLACE "#define (__[A-Z0-9_]+__) " "\\1" name "${line}")
      list(APPEND macros ${name})
    endforeach()
  endif()
  set(${out} "${macros}" PARENT_SCOPE)
endfunction()

set(arch_requested "${BRANTOXEL_ARCH}")
if(arch_requested STREQUAL "sse2" OR arch_requested STREQUAL "x86_64")
  set(arch_requested "x86-64")
elseif(arch_requested STREQUAL "aarch64")
  set(arch_requested "arm64")
endif()

if(arch_requested STREQUAL "native" AND CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "BRANTOXEL_ARCH=native names the build machine, which does not run a cross build: "
                      "name a level (${arch_choices})")
elseif(arch_requested STREQUAL "native" AND brantoxel_family STREQUAL "arm64")
  # One level: the build machine's processor only tunes it.
  set(arch_level arm64)
  brantoxel_level_flags(${arch_level} BRANTOXEL_ARCH_FLAGS)
  list(APPEND BRANTOXEL_ARCH_FLAGS -mtune=native)
  set(arch_native 1)
elseif(arch_requested STREQUAL "native")
  # A level fits the build machine when everything its flags enable is also
  # enabled by -march=native: the compiler then both knows the level and
  # has seen the processor support it.
  brantoxel_isa_macros(-march=native native_macros)
  if(NOT native_macros)
    message(FATAL_ERROR "BRANTOXEL_ARCH=native: ${CMAKE_CXX_COMPILER} does not accept -march=native")
  endif()
  set(arch_level "x86-64")
  foreach(level IN LISTS brantoxel_levels)
    brantoxel_level_flags(${level} level_flags)
    brantoxel_isa_macros("${level_flags}" level_macros)
    if(NOT level_macros)
      continue()
    endif()
    set(fits TRUE)
    foreach(macro IN LISTS level_macros)
      if(NOT macro IN_LIST native_macros)
        set(fits FALSE)
        break()
      endif()
    endforeach()
    if(fits)
      set(arch_level ${level})
    endif()
  endforeach()
  brantoxel_level_flags(${arch_level} BRANTOXEL_ARCH_FLAGS)
  list(APPEND BRANTOXEL_ARCH_FLAGS -mtune=native)
  set(arch_native 1)
elseif(arch_requested IN_LIST brantoxel_levels)
  set(arch_level ${arch_requested})
  brantoxel_level_flags(${arch_level} BRANTOXEL_ARCH_FLAGS)
  if(NOT brantoxel_family STREQUAL "wasm")
    list(APPEND BRANTOXEL_ARCH_FLAGS -mtune=generic)
  endif()
  set(arch_native 0)
else()
  message(FATAL_ERROR "Unknown BRANTOXEL_ARCH '${BRANTOXEL_ARCH}' for ${brantoxel_family} "
                      "(${arch_choices})")
endif()

# The definitions are cumulative: a level has every capability below it.
if(brantoxel_family STREQUAL "arm64")
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_NEON BRANTOXEL_USE_POPCNT)
elseif(brantoxel_family STREQUAL "wasm")
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_WASM_SIMD BRANTOXEL_USE_POPCNT)
else()
  set(BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_SSE2)
  list(FIND brantoxel_levels ${arch_level} arch_rank)
  if(arch_rank GREATER_EQUAL 1)
    list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_SSE41 BRANTOXEL_USE_POPCNT)
  endif()
  if(arch_rank GREATER_EQUAL 2)
    list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_AVX2 BRANTOXEL_USE_BMI2)
  endif()
  if(arch_rank GREATER_EQUAL 3)
    list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_AVX512)
  endif()
  if(arch_rank GREATER_EQUAL 4)
    list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_USE_VNNI)
  endif()
endif()
list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_ARCH_LEVEL="${arch_level}" BRANTOXEL_ARCH_NATIVE=${arch_native})

# The processor check runs before anything else in the program, so it is
# compiled for the family's plainest level whatever the level: see
# core/cpu_check.cpp.
list(GET brantoxel_levels 0 arch_plainest)
brantoxel_level_flags(${arch_plainest} BRANTOXEL_PORTABLE_FLAGS)
if(NOT brantoxel_family STREQUAL "wasm")
  list(APPEND BRANTOXEL_PORTABLE_FLAGS -mtune=generic)
endif()

set(BRANTOXEL_ARCH_LEVEL ${arch_level})
if(arch_native)
  message(STATUS "Brantoxel instruction-set level: ${arch_level} (native)")
else()
  message(STATUS "Brantoxel instruction-set level: ${arch_level}")
endif()
