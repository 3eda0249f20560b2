# Helpers shared by every folder's CMakeLists.txt.

# tess_add_dirs(DIR ...): adds each listed folder. A listed folder without a CMakeLists.txt stops the
# configuration, so that no library or test drops out of the build without a word.
function(tess_add_dirs)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# tess_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per folder; include paths are rooted at src/ ("os/kernel/types.h").
function(tess_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tess_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# tess_test(NAME SOURCES ... [DEPS ...]): one GoogleTest program, registered with CTest.
# Tests run from the project root so that they can read ../shared/corpora/ in place.
function(tess_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE tess_warnings ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit)
endfunction()

# tess_fuzzer(NAME SOURCES ... [DEPS ...]): a libFuzzer target (TESS_FUZZ builds with clang).
function(tess_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE tess_warnings ${ARG_DEPS})
endfunction()

# tess_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program.
function(tess_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE tess_warnings ${ARG_DEPS} benchmark::benchmark)
endfunction()
