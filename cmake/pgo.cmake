# Profile-guided optimisation (opt-in, GCC only).
#
# BRANTOXEL_PGO=ON: before the engine compiles, an instrumented copy is
# configured and built in <build>/pgo-training, its default bench runs there
# and writes a profile, and this build's engine then compiles with that
# profile. Any source change runs the training again, since a stale profile
# no longer fits the code.
#
# BRANTOXEL_PGO_GENERATE is the training build's own switch (the directory the
# instrumented engine writes its profile to); it is not meant to be set by hand.
#
# Both builds strip their own build directory from the object paths with
# -fprofile-prefix-path, so the profile files of pgo-training/X.o are found
# for X.o here.

option(BRANTOXEL_PGO "Compile the engine with a profile of its bench run (GCC)" OFF)
set(BRANTOXEL_PGO_GENERATE "" CACHE PATH "Internal: profile directory of an instrumented training build")
mark_as_advanced(BRANTOXEL_PGO_GENERATE)

if(BRANTOXEL_PGO AND BRANTOXEL_PGO_GENERATE)
  message(FATAL_ERROR "BRANTOXEL_PGO and BRANTOXEL_PGO_GENERATE exclude each other")
endif()
if((BRANTOXEL_PGO OR BRANTOXEL_PGO_GENERATE) AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "BRANTOXEL_PGO needs GCC (found ${CMAKE_CXX_COMPILER_ID})")
endif()

set(pgo_targets brantoxel_core brantoxel_tt brantoxel_position brantoxel_movegen brantoxel_eval
                brantoxel_tablebases brantoxel_search brantoxel_selfplay brantoxel_uci brantoxel)

if(BRANTOXEL_PGO_GENERATE)
  foreach(target IN LISTS pgo_targets)
    target_compile_options(${target} PRIVATE -fprofile-generate=${BRANTOXEL_PGO_GENERATE}
                           -fprofile-update=single -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  endforeach()
  target_link_options(brantoxel PRIVATE -fprofile-generate)
endif()

if(BRANTOXEL_PGO)
  set(pgo_dir ${CMAKE_BINARY_DIR}/pgo-training)
  set(pgo_profile ${pgo_dir}/profile)
  set(pgo_stamp ${pgo_dir}/profile.stamp)
  add_custom_command(
    OUTPUT ${pgo_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pgo_profile}
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${pgo_dir} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DBRANTOXEL_ARCH=${BRANTOXEL_ARCH} -DBRANTOXEL_NETWORK_FILE=${BRANTOXEL_NETWORK_FILE}
            -DBRANTOXEL_TESTS=OFF -DBRANTOXEL_PGO=OFF -DBRANTOXEL_PGO_GENERATE=${pgo_profile}
            -DBRANTOXEL_MODULE_INCLUDES=${BRANTOXEL_MODULE_INCLUDES}
    COMMAND ${CMAKE_COMMAND} --build ${pgo_dir} --target brantoxel
    COMMAND ${pgo_dir}/brantoxel bench > ${pgo_dir}/bench.out 2>&1
    COMMAND ${CMAKE_COMMAND} -E touch ${pgo_stamp}
    DEPENDS ${BRANTOXEL_SOURCES} ${CMAKE_SOURCE_DIR}/src/uci/main.cpp
    COMMENT "Training run for profile-guided optimisation: instrumented build and bench"
    VERBATIM)
  add_custom_target(brantoxel_pgo_profile DEPENDS ${pgo_stamp})

  # Functions the bench never reaches have no profile; that is expected.
  foreach(target IN LISTS pgo_targets)
    add_dependencies(${target} brantoxel_pgo_profile)
    target_compile_options(${target} PRIVATE -fprofile-use=${pgo_profile} -fprofile-correction
                           -fprofile-prefix-path=${CMAKE_BINARY_DIR} -Wno-missing-profile)
  endforeach()
  set_source_files_properties(${BRANTOXEL_SOURCES} ${CMAKE_SOURCE_DIR}/src/uci/main.cpp
                              PROPERTIES OBJECT_DEPENDS ${pgo_stamp})
endif()
