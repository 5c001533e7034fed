# The platform stand-ins every part of the program builds on: clock and sleep,
# the program folder, libraries loaded by name with the end-of-program chain,
# UTF-8/UTF-16 conversion, and files replaced whole under a shared lock.
qm_add_library(qm_platform
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dynlib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temporary_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_links.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_owner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replace_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_write_lock.cpp
  DEPS ${CMAKE_DL_LIBS})
