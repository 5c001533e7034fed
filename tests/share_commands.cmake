# "Send position SMS" and "View target on map" through the real xdg-open with
# stand-in handlers, and "POI > favorites" through the real file dialog.
if(QM_GUI AND TARGET qm_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qm_add_gtest(test_share_commands
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_share_commands.cpp
    LIBS qm_window Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
  if(TARGET test_share_commands)
    target_compile_definitions(test_share_commands PRIVATE QM_TEST_POI_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/poi")
  endif()
endif()
