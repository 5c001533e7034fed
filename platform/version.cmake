# The operating-system version stand-in and the version test.
qm_add_library(qm_version
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/version.cpp)
