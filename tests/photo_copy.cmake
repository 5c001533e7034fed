# A picked picture copied in as a target's photo (real files in a temporary folder).
qm_add_gtest(test_photo_copy
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_photo_copy.cpp
  LIBS qm_photo_copy)
