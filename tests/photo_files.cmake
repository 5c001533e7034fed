# The file service (real stat, unlink and xdg-open; the fake) and the photo files.
qm_add_gtest(test_file_service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_file_service.cpp
  LIBS qm_file_service qm_platform)

qm_add_gtest(test_photo_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_photo_files.cpp
  LIBS qm_photo_files)
