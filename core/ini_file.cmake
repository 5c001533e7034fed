# The settings file reader and writer.
qm_add_library(qm_ini
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
  DEPS qm_platform qm_text)
