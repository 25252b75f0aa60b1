# Build conventions shared by every folder.
#
# vistrel_module(<target>
#   [DEPS <libs...>]          libraries the module links (PUBLIC)
#   [TEST_DEPS <libs...>]     extra libraries of its tests
#   [BENCH <name>]            name of its benchmark target (from *_bench.cpp)
#   [EXCLUDE <files...>])     sources of the folder that are not part of the library
#
# Sources are the *.cpp files of the calling folder:
#   *_test.cpp   -> one GoogleTest executable <target>_tests, discovered by CTest
#   *_bench.cpp  -> one Google Benchmark executable (BENCH name)
#   fuzz_*.cpp   -> a libFuzzer target of that name when VISTREL_FUZZ is on; in every
#                   build a replay test runs the inputs in tests/data/fuzz/<name>/
#   the rest     -> static library <target>
find_package(GTest CONFIG REQUIRED)
if(VISTREL_BENCH)
  find_package(benchmark CONFIG)
endif()
include(GoogleTest)

set(VISTREL_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

function(vistrel_module target)
  cmake_parse_arguments(M "" "BENCH" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  set(fuzz_sources "")
  foreach(f ${all})
    get_filename_component(n ${f} NAME)
    if(n IN_LIST M_EXCLUDE)
      continue()
    elseif(n MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    elseif(n MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${f})
    elseif(n MATCHES "^fuzz_.*\\.cpp$")
      list(APPEND fuzz_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()

  if(NOT lib_sources)
    # A folder whose code is still to come: an empty library keeps its users linking.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(lib_sources ${empty})
  endif()
  add_library(${target} STATIC ${lib_sources})
  target_link_libraries(${target} PUBLIC ${M_DEPS})

  if(test_sources AND NOT VISTREL_FUZZ)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      VISTREL_TEST_DATA_DIR="${VISTREL_TEST_DATA_DIR}"
      VISTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VISTREL_TEST_DATA_DIR=${VISTREL_TEST_DATA_DIR}" LABELS unit)
  endif()

  if(bench_sources AND VISTREL_BENCH AND benchmark_FOUND AND NOT VISTREL_FUZZ)
    if(NOT M_BENCH)
      set(M_BENCH bench_${target})
    endif()
    add_executable(${M_BENCH} ${bench_sources})
    target_link_libraries(${M_BENCH} PRIVATE ${target} ${M_TEST_DEPS} benchmark::benchmark_main)
    target_compile_definitions(${M_BENCH} PRIVATE VISTREL_TEST_DATA_DIR="${VISTREL_TEST_DATA_DIR}")
  endif()

  foreach(f ${fuzz_sources})
    get_filename_component(name ${f} NAME_WE)
    if(VISTREL_FUZZ)
      add_executable(${name} ${f})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE ${target} ${M_TEST_DEPS})
    else()
      add_executable(${name}_replay ${f} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
      target_link_libraries(${name}_replay PRIVATE ${target} ${M_TEST_DEPS})
      add_test(NAME ${name}_replay
        COMMAND ${name}_replay ${VISTREL_TEST_DATA_DIR}/fuzz/${name})
      set_tests_properties(${name}_replay PROPERTIES LABELS unit)
    endif()
  endforeach()
endfunction()

# Every program that links `lib` (directly or through another library) takes all of its
# objects, so classes that register themselves by name at start-up are never dropped.
# (CMake refuses to mix $<LINK_LIBRARY:WHOLE_ARCHIVE,...> with plain links of the same
# library, and a self-referencing interface link is silently ignored.)
function(vistrel_link_whole lib)
  target_link_options(${lib} INTERFACE
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
endfunction()
