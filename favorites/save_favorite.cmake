# The save-favourite window's Rec, "Add favorites" and the picture picker of
# its Photo command, in the program's window library beside the window itself.
if(QM_GUI AND TARGET qm_window)
  target_sources(qm_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/photo_picker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/add_favorites.cpp)
  target_link_libraries(qm_window PUBLIC qm_photo_copy)
endif()
