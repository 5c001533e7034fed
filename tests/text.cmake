# Text and number helpers.
qm_add_gtest(test_text_helpers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_text_helpers.cpp
  LIBS qm_text)
