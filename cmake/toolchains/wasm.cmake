# WebAssembly, built with Debian's emscripten (its em++ on clang 14): the
# engine as brantoxel.wasm with its JavaScript glue, brantoxel.js, which runs
# under Node.js and in a Web Worker (web/). Every module compiles with
# -pthread, since a threaded program's memory is shared and its atomics must
# be real ones in every object linked into it.
#
# The emscripten optimiser runs on Node.js and finds Debian's JavaScript
# modules only through NODE_PATH=/usr/share/nodejs, which the Makefile sets.
set(BRANTOXEL_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    CACHE FILEPATH "emscripten's own CMake toolchain file")
include(${BRANTOXEL_EMSCRIPTEN_TOOLCHAIN})

#
# BRANTOXEL_WASM_THREADS=OFF builds the engine without threads, for pages
# that cannot have shared memory (not cross-origin isolated), as
# brantoxel-single.js and .wasm.
option(BRANTOXEL_WASM_THREADS "WebAssembly with threads (shared memory)" ON)
if(BRANTOXEL_WASM_THREADS)
  set(CMAKE_C_FLAGS_INIT "-pthread")
  set(CMAKE_CXX_FLAGS_INIT "-pthread")
endif()
# The tests run under the same Node.js that runs the engine; the glue
# itself keeps Node 18's fetch away from the .wasm (web/glue/pre.js).
find_program(BRANTOXEL_NODE NAMES node nodejs)
if(BRANTOXEL_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRANTOXEL_NODE} CACHE FILEPATH "Runs the built programs" FORCE)
endif()
