# The platform stand-ins every part of the program builds on: clock and sleep,
# the program folder, and libraries loaded by name with the end-of-program chain.
qm_add_library(qm_platform
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dynlib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temporary_files.cpp
  DEPS ${CMAKE_DL_LIBS})
