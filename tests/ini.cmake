# Settings file, version stand-in, run-time bindings and the image loader module.
qm_add_gtest(test_ini_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_ini_file.cpp
  LIBS qm_ini qm_text)
