# The npm package, staged in build-wasm/package/ (web/package/ with the
# engine's files in engine/): what `npm pack` there puts in the tarball, and
# what the analysis page's server serves as /engine/. The build without
# threads (BRANTOXEL_WASM_SINGLE_DIR, built first: see the Makefile) adds
# brantoxel-single.js and .wasm.
set(brantoxel_package_dir ${CMAKE_BINARY_DIR}/package)
file(GLOB_RECURSE brantoxel_package_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/package/*)
add_custom_target(brantoxel_package ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/web/package ${brantoxel_package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${brantoxel_package_dir}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:brantoxel>/brantoxel.js $<TARGET_FILE_DIR:brantoxel>/brantoxel.wasm
          $<TARGET_FILE_DIR:brantoxel>/brantoxel.worker.js ${brantoxel_package_dir}/engine
  DEPENDS ${brantoxel_package_sources} ${CMAKE_SOURCE_DIR}/LICENSE
  COMMENT "Staging the npm package in ${brantoxel_package_dir}")
set(BRANTOXEL_WASM_SINGLE_DIR "" CACHE PATH "Build folder of the WebAssembly engine without threads")
if(BRANTOXEL_WASM_SINGLE_DIR)
  add_custom_command(TARGET brantoxel_package POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${BRANTOXEL_WASM_SINGLE_DIR}/brantoxel-single.js
            ${BRANTOXEL_WASM_SINGLE_DIR}/brantoxel-single.wasm ${brantoxel_package_dir}/engine)
endif()
add_dependencies(brantoxel_package brantoxel)
