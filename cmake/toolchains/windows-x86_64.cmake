# Windows x86-64, cross-built with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which the C++ library's threads and mutexes need).
# Programs are linked statically, so the .exe needs no DLL beside it, and
# run under Wine (Debian's wine64) when the tests run them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine keeps its C: drive and registry in a prefix of its own inside the
# build directory, and says nothing of its own doings.
find_program(BRANTOXEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(BRANTOXEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${BRANTOXEL_WINE})
endif()
