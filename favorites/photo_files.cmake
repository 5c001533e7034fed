# Photo files: their names, the existence test, the hand-over and the erase.
qm_add_library(qm_photo_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/photo_files.cpp
  DEPS qm_file_service qm_text qm_platform)
