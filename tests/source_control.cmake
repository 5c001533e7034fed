# Opening, polling and closing the position source.
if(TARGET qm_position_source)
  qm_add_gtest(test_position_source
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_position_source.cpp
    LIBS qm_position_source qm_fake_serial_port qm_nmea_sim
    LABELS thread)
endif()
