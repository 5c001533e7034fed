# Opening, polling and closing the position source for the main window.
if(TARGET qm_serial)
  qm_add_library(qm_position_source
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/position_source.cpp
    DEPS qm_serial qm_gpsapi_binding qm_nmea qm_registry qm_platform qm_state)
endif()
