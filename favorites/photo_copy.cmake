# A picked picture copied in as a target's photo.
qm_add_library(qm_photo_copy
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/photo_copy.cpp
  DEPS qm_photo_files qm_platform)
