# Shared helpers for the project's CMake fragments.

# Warnings on for everything the project writes.
function(qm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# Includes every *.cmake fragment in the calling folder, in name order.
macro(qm_include_fragments)
  file(GLOB _qm_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _qm_fragments)
  foreach(_qm_f IN LISTS _qm_fragments)
    include(${_qm_f})
  endforeach()
endmacro()

# qm_add_library(name SOURCES ... [DEPS ...])
# A static library of the core (no GUI); the program and the tests link it.
function(qm_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  qm_warnings(${name})
endfunction()

# qm_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# A GoogleTest program registered with ctest, one ctest entry per test case.
# LABELS: "thread" marks tests that also run under ThreadSanitizer.
function(qm_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT QM_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  qm_warnings(${name})
  set(props)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  if(A_ENV)
    list(APPEND props ENVIRONMENT "${A_ENV}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

# libFuzzer targets exist only in a fuzz build (clang, -DQM_FUZZ=ON).
# qm_add_fuzzer(name SOURCES ... LIBS ...) builds build-fuzz/fuzz/fuzz_<name>;
# its seeds live in fuzz/corpus/<name>/.
function(qm_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QM_FUZZ)
    return()
  endif()
  add_executable(fuzz_${name} ${A_SOURCES})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  qm_warnings(fuzz_${name})
endfunction()

# qm_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program in
# build/bench/, never run by the tests.
function(qm_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QM_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  qm_warnings(${name})
endfunction()
