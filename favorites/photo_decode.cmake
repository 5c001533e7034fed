# A photo decoded for the photo window and the favourites preview, under the
# wait cursor; part of the program's window library, which both belong to.
if(QM_GUI AND TARGET qm_window)
  target_sources(qm_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/photo_decode.cpp)
endif()
