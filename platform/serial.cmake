# The serial port operations on termios ttys.
qm_add_library(qm_serial_port
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_port.cpp
  DEPS qm_platform)
# The scripted fake port the tests install in its place.
qm_add_library(qm_fake_serial_port
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fake_serial_ports.cpp
  DEPS qm_serial_port)
