# The serial port operations: termios ttys, and a scripted fake for tests.
qm_add_library(qm_serial_port
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_port.cpp
  DEPS qm_platform)
