# The main window's once-a-second update, its target and navigation commands
# and the target's photo, over the position source.
if(QM_GUI AND TARGET qm_window)
  target_sources(qm_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/form1_timer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form1_navigation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form1_photo.cpp)
  target_link_libraries(qm_window PUBLIC qm_position_source qm_geodesy qm_photo_files)
endif()
