if(QM_GUI)
  qm_add_gtest(test_pictures
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_pictures.cpp
    LIBS qm_pictures)
endif()
