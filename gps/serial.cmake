# The serial link and its reader thread. The reader hands requests to the GUI
# thread through Qt's event loop, so this needs Qt Core (absent from fuzz builds).
find_package(Threads REQUIRED)
if(TARGET Qt6::Core)
  qm_add_library(qm_serial
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/com_port.cpp
      ${CMAKE_CURRENT_LIST_DIR}/synchronize.cpp
      ${CMAKE_CURRENT_LIST_DIR}/reader_thread.cpp
    DEPS qm_serial_port qm_platform qm_state qm_text Qt6::Core Threads::Threads)
endif()
