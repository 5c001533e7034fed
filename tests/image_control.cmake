# Where the picture control paints its picture (stretch, proportional, centred).
if(QM_GUI)
  qm_add_gtest(test_image_control
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_image_control.cpp
    LIBS qm_lcl
    ENV QT_QPA_PLATFORM=offscreen)
endif()
