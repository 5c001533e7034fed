# File attributes, erase and the hand-over to the user's own programs (xdg-open),
# with a fake for tests in fake_file_service.h.
qm_add_library(qm_file_service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_service.cpp
  DEPS qm_platform qm_spawn)
