# Maps BRANTOXEL_ARCH, the instruction-set level, to compiler flags and to the
# definitions core/arch.h reads. Nothing else in the build or the code makes
# that mapping.
#
# Levels, each a superset of the one before:
#   x86-64        any x86-64 processor: SSE2, no popcount instruction
#   sse41-popcnt  SSE4.1 (with SSSE3) and POPCNT
#   avx2          x86-64-v3: AVX2, BMI1/2, FMA, LZCNT, MOVBE
#   avx512        x86-64-v4: AVX-512 F, BW, CD, DQ, VL
#   vnni          avx512 plus AVX-512 VNNI
#   native        the highest of these that the build machine runs, tuned for it
# ("sse2" and "x86_64" are other names of x86-64.)
#
# Each level compiles with exactly one -march (plus -mavx512vnni for vnni),
# so the processor check in core/cpu_check.cpp can test every feature the
# compiler was allowed to use: what each -march implies is listed there.

set(BRANTOXEL_ARCH "native" CACHE STRING "Instruction-set level: x86-64, sse41-popcnt, avx2, avx512, vnni or native")
set_property(CACHE BRANTOXEL_ARCH PROPERTY STRINGS x86-64 sse41-popcnt avx2 avx512 vnni native)

set(brantoxel_levels x86-64 sse41-popcnt avx2 avx512 vnni)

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
endif()

if(arch_requested STREQUAL "native")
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
  list(APPEND BRANTOXEL_ARCH_FLAGS -mtune=generic)
  set(arch_native 0)
else()
  message(FATAL_ERROR "Unknown BRANTOXEL_ARCH '${BRANTOXEL_ARCH}' "
                      "(x86-64, sse41-popcnt, avx2, avx512, vnni or native)")
endif()

# The definitions are cumulative: a level has every capability below it.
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
list(APPEND BRANTOXEL_ARCH_DEFINITIONS BRANTOXEL_ARCH_LEVEL="${arch_level}" BRANTOXEL_ARCH_NATIVE=${arch_native})

# The processor check runs before anything else in the program, so it is
# compiled for the plainest x86-64 whatever the level: see core/cpu_check.cpp.
set(BRANTOXEL_PORTABLE_FLAGS -march=x86-64 -mtune=generic)

set(BRANTOXEL_ARCH_LEVEL ${arch_level})
if(arch_native)
  message(STATUS "Brantoxel instruction-set level: ${arch_level} (native)")
else()
  message(STATUS "Brantoxel instruction-set level: ${arch_level}")
endif()
