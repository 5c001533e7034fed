# The NMEA sentence parser of the COM-port source.
qm_add_library(qm_nmea
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmea_parser.cpp
  DEPS qm_text)
