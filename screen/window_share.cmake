# The main window's commands that hand the position and the target to the
# user's programs, and the point import.
qm_add_library(qm_share_links SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_links.cpp DEPS qm_text)
if(QM_GUI)
  target_sources(qm_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/form1_share.cpp)
  target_link_libraries(qm_window PUBLIC qm_share_links qm_link_opener qm_poi_import)
endif()
