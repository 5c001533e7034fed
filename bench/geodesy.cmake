# The distance routine against GeographicLib's inverse solution.
if(QM_BENCH)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GEOGRAPHICLIB REQUIRED IMPORTED_TARGET geographiclib)
  qm_add_benchmark(bench_geodesy
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_geodesy.cpp
    LIBS qm_geodesy PkgConfig::GEOGRAPHICLIB)
endif()
