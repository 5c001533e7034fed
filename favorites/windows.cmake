# The favourites, save-favourite and target-photo windows and the main window's
# PHOTO button. They belong to the program's window library: the main window
# opens them and they set its fields, so the two cannot be linked apart.
if(QM_GUI AND TARGET qm_window)
  target_sources(qm_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/form4.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form6.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photo_button.cpp)
  target_link_libraries(qm_window PUBLIC qm_photo_files qm_favorites_store qm_camera_capture qm_posted_answer)
endif()
