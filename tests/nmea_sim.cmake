# The simulator's walk, read back with the program's parser.
if(TARGET qm_nmea_walk AND TARGET qm_nmea)
  qm_add_gtest(test_nmea_sim_walk
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_nmea_sim_walk.cpp
    LIBS qm_nmea_walk qm_nmea)
  if(TARGET test_nmea_sim_walk)
    target_compile_definitions(test_nmea_sim_walk PRIVATE
      QM_LOOP_TRACK="${PROJECT_SOURCE_DIR}/tools/nmea-sim/loop.track")
  endif()
endif()
