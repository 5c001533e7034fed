# Window tests of the alert panel, the About window, the picture controls and
# the clipboard text; they run on Qt's offscreen platform.
if(QM_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qm_add_gtest(test_alert
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_alert.cpp
    LIBS qm_widgets
    ENV QT_QPA_PLATFORM=offscreen)
  qm_add_gtest(test_about
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_about.cpp
    LIBS qm_widgets
    ENV QT_QPA_PLATFORM=offscreen)
  qm_add_gtest(test_clipboard
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_clipboard.cpp
    LIBS qm_widgets
    ENV QT_QPA_PLATFORM=offscreen)
  qm_add_gtest(test_picture_button
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_picture_button.cpp
    LIBS qm_lcl Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
endif()
