# Start to first paint and peak memory of the real program against an empty Qt
# main window of the same size, on an Xvfb display of the benchmark's own.
if(QM_BENCH AND QM_GUI AND TARGET quellmark)
  add_executable(bench_empty_window ${CMAKE_CURRENT_LIST_DIR}/empty_window.cpp)
  set_target_properties(bench_empty_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(bench_empty_window PRIVATE Qt6::Widgets)
  qm_warnings(bench_empty_window)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
  qm_add_benchmark(bench_startup
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp
    LIBS PkgConfig::QM_BENCH_XCB)
  target_compile_definitions(bench_startup PRIVATE QM_PROGRAM_DIR="${QM_PROGRAM_DIR}"
                             QM_EMPTY_WINDOW="$<TARGET_FILE:bench_empty_window>")
  add_dependencies(bench_startup quellmark bench_empty_window)
  foreach(module mod_lensgrab mod_aygshell mod_gpsapi)
    if(TARGET ${module})
      add_dependencies(bench_startup ${module})
    endif()
  endforeach()
endif()
