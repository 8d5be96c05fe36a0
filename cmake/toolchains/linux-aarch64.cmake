# ARM64 (AArch64) Linux, cross-built with Debian's g++-aarch64-linux-gnu.
# Programs are linked statically, so they run on any AArch64 Linux and,
# for the tests, under qemu's user-mode emulator (Debian's qemu-user) with
# no ARM64 libraries to point it at.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(gnu aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${gnu}-gcc)
set(CMAKE_CXX_COMPILER ${gnu}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${gnu})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(BRANTOXEL_QEMU qemu-aarch64)
if(BRANTOXEL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRANTOXEL_QEMU})
endif()
