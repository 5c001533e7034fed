# nmea-sim: a GPS receiver on a pseudo-terminal (the tool, and the library the
# serial tests and the reader's benchmark share with it).
qm_add_library(qm_nmea_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmea-sim/nmea_sim.cpp)
if(NOT QM_FUZZ)
  add_executable(nmea-sim ${CMAKE_CURRENT_LIST_DIR}/nmea-sim/main.cpp)
  set_target_properties(nmea-sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(nmea-sim PRIVATE qm_nmea_sim)
  qm_warnings(nmea-sim)
endif()
