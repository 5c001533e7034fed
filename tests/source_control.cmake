# Opening, polling and closing the position source.
if(TARGET qm_position_source)
  qm_add_gtest(test_position_source
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_position_source.cpp
    LIBS qm_position_source qm_fake_serial_port qm_nmea_sim
    LABELS thread)
endif()

# The main window's update and commands over the fake source.
if(QM_GUI AND TARGET qm_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qm_add_gtest(test_navigation_commands
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_navigation_commands.cpp
    LIBS qm_window qm_fake_serial_port Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
endif()
if(QM_GUI AND TARGET qm_window)
  qm_add_gtest(test_update
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_update.cpp
    LIBS qm_window qm_fake_serial_port qm_nmea_sim Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
endif()
