# The report lines cut out of gpsd's stream and the check of a fix, without a
# gpsd.
qm_add_gtest(test_gpsd_lines
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_gpsd_lines.cpp
  LIBS qm_gpsd_reports)
