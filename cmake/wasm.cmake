# How a WebAssembly build's programs link (cmake/toolchains/wasm.cmake
# compiles them): the engine (brantoxel.js and brantoxel.wasm, with
# brantoxel.worker.js for its threads) and the tests.
#
# - main() runs on a thread of its own (PROXY_TO_PTHREAD): it waits for the
#   search threads, and the host's own thread must stay free to start them,
#   to print their lines and to pass input in (core/platform_emscripten.cpp).
# - Memory starts at 256 MiB, which holds the built-in network twice over
#   (its bytes and its parameters), the default hash table and the threads'
#   stacks, and grows up to WebAssembly's 4 GiB for larger tables;
#   the default 16 MiB would not even hold the network.
# - The glue (web/glue/pre.js) reads the .wasm and mounts the host's files
#   under Node.js, and takes input lines from the host.
# - The runtime ends with main(), so "quit" and the end of input end a
#   Node.js process as they end the native one.
set(BRANTOXEL_WASM_PRE_JS ${CMAKE_SOURCE_DIR}/web/glue/pre.js)
add_link_options(
  -sEXIT_RUNTIME=1
  -sINITIAL_MEMORY=256MB
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB
  -sTOTAL_STACK=8MB
  -sENVIRONMENT=web,worker,node
  -sEXPORTED_FUNCTIONS=_main,_brantoxel_send_line,_brantoxel_close_input
  -sEXPORTED_RUNTIME_METHODS=ccall
  -lnodefs.js
  --pre-js=${BRANTOXEL_WASM_PRE_JS})
if(BRANTOXEL_WASM_THREADS)
  # Growing shared memory makes JavaScript's views of it checked on each
  # use; only the glue's few accesses pay for that, and the linker's
  # warning says nothing more.
  add_link_options(-pthread -sPROXY_TO_PTHREAD=1 -Wno-pthreads-mem-growth)
else()
  # Without threads, main() waits for input by yielding to the host's event
  # loop (core/platform_emscripten.cpp), which Asyncify makes possible; only
  # the functions on the way from main() to the wait are rewritten for it,
  # not the search, which never waits.
  add_link_options(-sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1)
endif()
