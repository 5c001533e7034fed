# nmea-sim: a GPS receiver on a pseudo-terminal (the tool, and the library the
# serial tests and the reader's benchmark share with it), and the walk it can
# play, on the pseudo-terminal or as a log for gpsfake. The walk follows
# geodesics on WGS84 with GeographicLib.
qm_add_library(qm_nmea_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmea-sim/nmea_sim.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_GEOGRAPHICLIB REQUIRED IMPORTED_TARGET GLOBAL geographiclib)
qm_add_library(qm_nmea_walk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmea-sim/walk.cpp
  DEPS qm_nmea_sim PkgConfig::QM_GEOGRAPHICLIB)
if(NOT QM_FUZZ)
  add_executable(nmea-sim ${CMAKE_CURRENT_LIST_DIR}/nmea-sim/main.cpp)
  set_target_properties(nmea-sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(nmea-sim PRIVATE qm_nmea_walk)
  qm_warnings(nmea-sim)
endif()
