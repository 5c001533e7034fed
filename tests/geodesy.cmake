# Geodesy: reference values and a cross-check against GeographicLib, which only
# the tests and the benchmark use; its CMake module is not on CMake's path.
if(QM_TESTS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GEOGRAPHICLIB REQUIRED IMPORTED_TARGET geographiclib)
  qm_add_gtest(test_geodesy
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_geodesy.cpp
    LIBS qm_geodesy PkgConfig::GEOGRAPHICLIB)
endif()
