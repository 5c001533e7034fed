# The read-only registry, served from "registry.txt" in the program folder.
qm_add_library(qm_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  DEPS qm_platform)
