# The edit whose length limit holds for typing only; on Qt's offscreen platform.
if(QM_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qm_add_gtest(test_edit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_edit.cpp
    LIBS qm_lcl Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
endif()
