# Text and number helpers.
qm_add_gtest(test_text_helpers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_text_helpers.cpp
  LIBS qm_text)

# The NMEA sentence parser and the fix-quality table.
qm_add_gtest(test_nmea_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_nmea_parser.cpp
  LIBS qm_nmea)
