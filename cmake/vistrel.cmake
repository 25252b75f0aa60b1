# Build conventions shared by every folder.
#
# vistrel_module(<target>
#   [DEPS <libs...>]          libraries the module links (PUBLIC)
#   [TEST_DEPS <libs...>]     extra libraries of its tests
#   [BENCH <name>]            name of its benchmark target (from *_bench.cpp)
#   [EXCLUDE <files...>]      sources of the folder that are not part of the library
#   [LIVE <gtest filter>])    its tests that start LibreOffice, Chromium, the program or
#                             windows: they run once under CTest, never in the shuffled pass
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

# The checkout's test data and build folders, compiled into one small object instead of
# every test source (an absolute path on a compile line makes every checkout miss the
# compiler cache). vistrel_test_paths(<target>) gives a target VISTREL_TEST_DATA_DIR and
# VISTREL_BINARY_DIR as calls returning those paths.
add_library(vistrel_test_paths STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_paths.cpp)
target_include_directories(vistrel_test_paths PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(vistrel_test_paths PRIVATE
  VISTREL_TEST_PATHS_DATA="${VISTREL_TEST_DATA_DIR}" VISTREL_TEST_PATHS_BINARY="${PROJECT_BINARY_DIR}")
set_target_properties(vistrel_test_paths PROPERTIES POSITION_INDEPENDENT_CODE ON)
function(vistrel_test_paths target)
  target_link_libraries(${target} PRIVATE vistrel_test_paths)
  target_compile_definitions(${target} PRIVATE
    "VISTREL_TEST_DATA_DIR=VistrelTestDataDir()" "VISTREL_BINARY_DIR=VistrelBinaryDir()")
  target_compile_options(${target} PRIVATE -include tests/support/test_paths.h)
endfunction()

option(VISTREL_UNITY "Compile each target's sources in batches (unity build)" ON)
# Test code is compiled lighter than the libraries it tests (a test batch at -O0 takes about
# 30 % less time than at -O1, and the unit tests run as fast: their work is in the
# libraries, which keep the build type's flags, benchmarks too).
set(VISTREL_TEST_CXX_FLAGS "-O0;-g1" CACHE STRING "Extra compile options of test executables' own sources")
set(VISTREL_UNITY_BATCH 8 CACHE STRING "Sources a unity batch holds on average")

# The main of every fuzz target's replay executable, compiled once for all of them.
if(NOT VISTREL_FUZZ)
  add_library(vistrel_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  target_compile_options(vistrel_fuzz_replay_main PRIVATE ${VISTREL_TEST_CXX_FLAGS})
endif()

# vistrel_unity(<target>): the target's .cpp files below the project root compile in
# batches: generated files that include them by their path below the root, so a clone in
# another folder hits the same compiler cache entries. A file joins batch (hash of its name
# mod batch count), so a new file changes one batch, not every batch after it. A source
# with the property VISTREL_UNITY_ALONE compiles on its own.
function(vistrel_unity target)
  if(NOT VISTREL_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(members "")
  foreach(f ${sources})
    cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
    get_source_file_property(alone ${abs} VISTREL_UNITY_ALONE)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${abs} under_root)
    if(abs MATCHES "\\.cpp$" AND under_root AND NOT alone)
      list(APPEND members ${abs})
    endif()
  endforeach()
  list(LENGTH members n)
  if(n LESS 2)
    return()
  endif()
  math(EXPR batches "(${n} + ${VISTREL_UNITY_BATCH} - 1) / ${VISTREL_UNITY_BATCH}")
  foreach(i RANGE 1 ${batches})
    set(content_${i} "// Generated: one unity batch of ${target}.\n")
  endforeach()
  foreach(abs ${members})
    cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    string(MD5 h ${rel})
    string(SUBSTRING ${h} 0 6 h)
    math(EXPR i "(0x${h} % ${batches}) + 1")
    string(APPEND content_${i} "#include \"${rel}\"\n")
  endforeach()
  set(generated "")
  foreach(i RANGE 1 ${batches})
    if(content_${i} MATCHES "#include")
      set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${i}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "${content_${i}}")
      list(APPEND generated ${out})
    endif()
  endforeach()
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${generated})
endfunction()

function(vistrel_module target)
  cmake_parse_arguments(M "" "BENCH;LIVE" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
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
  vistrel_unity(${target})

  if(test_sources AND NOT VISTREL_FUZZ)
    add_executable(${target}_tests ${test_sources})
    vistrel_unity(${target}_tests)
    target_compile_options(${target}_tests PRIVATE ${VISTREL_TEST_CXX_FLAGS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
    vistrel_test_paths(${target}_tests)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VISTREL_TEST_DATA_DIR=${VISTREL_TEST_DATA_DIR}" LABELS unit TIMEOUT 300)
    set(filter "*")
    if(M_LIVE)
      set(filter "*-${M_LIVE}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VISTREL_SHUFFLE_TESTS "$<TARGET_FILE:${target}_tests>\t${filter}")
  endif()

  if(bench_sources AND VISTREL_BENCH AND benchmark_FOUND AND NOT VISTREL_FUZZ)
    if(NOT M_BENCH)
      set(M_BENCH bench_${target})
    endif()
    add_executable(${M_BENCH} ${bench_sources})
    vistrel_unity(${M_BENCH})
    target_link_libraries(${M_BENCH} PRIVATE ${target} ${M_TEST_DEPS} benchmark::benchmark_main)
    vistrel_test_paths(${M_BENCH})
  endif()

  foreach(f ${fuzz_sources})
    get_filename_component(name ${f} NAME_WE)
    if(VISTREL_FUZZ)
      add_executable(${name} ${f})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${name} PRIVATE ${target} ${M_TEST_DEPS})
    else()
      add_executable(${name}_replay ${f})
      target_compile_options(${name}_replay PRIVATE ${VISTREL_TEST_CXX_FLAGS})
      target_link_libraries(${name}_replay PRIVATE ${target} ${M_TEST_DEPS} vistrel_fuzz_replay_main)
      add_test(NAME ${name}_replay
        COMMAND ${name}_replay ${VISTREL_TEST_DATA_DIR}/fuzz/${name})
      set_tests_properties(${name}_replay PROPERTIES LABELS unit)
    endif()
  endforeach()
endfunction()

# build/shuffle_tests.txt lists the unit-test executables and the filter of their tests
# that tools/test runs again in a shuffled order.
function(vistrel_write_shuffle_list)
  get_property(lines GLOBAL PROPERTY VISTREL_SHUFFLE_TESTS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/shuffle_tests.txt CONTENT "${content}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vistrel_write_shuffle_list)

# Every program that links `lib` (directly or through another library) takes all of its
# objects, so classes that register themselves by name at start-up are never dropped.
# (CMake refuses to mix $<LINK_LIBRARY:WHOLE_ARCHIVE,...> with plain links of the same
# library, and a self-referencing interface link is silently ignored.)
function(vistrel_link_whole lib)
  target_link_options(${lib} INTERFACE
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
endfunction()
