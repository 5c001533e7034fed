# The pictures of the favourites and save-favourite windows' layouts.
if(QM_GUI)
  qm_add_gtest(test_favorites_pictures
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_favorites_pictures.cpp
    LIBS qm_picture_resources)
endif()
