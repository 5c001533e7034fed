# The serial link and the reader thread.
if(TARGET qm_serial)
  qm_add_gtest(test_com_port
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_com_port.cpp
    LIBS qm_serial qm_fake_serial_port)
  qm_add_gtest(test_reader_thread
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_reader_thread.cpp
    LIBS qm_serial qm_fake_serial_port
    LABELS thread)
  qm_add_gtest(test_serial_pty
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/integration/test_serial_pty.cpp
    LIBS qm_serial qm_nmea_sim
    LABELS thread)
endif()
