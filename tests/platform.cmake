qm_add_gtest(test_platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_platform.cpp
  LIBS qm_platform)
