# The main window, the start-up and the program itself, with the platform's
# message boxes, error box and single-instance rule they build on.
if(QM_GUI)
  # Message boxes and the class library's error box: every window of the program
  # reports through these.
  qm_add_library(qm_dialogs
    SOURCES
      ${PROJECT_SOURCE_DIR}/platform/message_box.cpp
      ${PROJECT_SOURCE_DIR}/platform/fake_message_boxes.cpp
      ${PROJECT_SOURCE_DIR}/platform/lcl/error_box.cpp
    DEPS qm_platform Qt6::Widgets)

  qm_add_library(qm_window
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/form1_layout.cpp
      ${CMAKE_CURRENT_LIST_DIR}/form1_settings.cpp
      ${CMAKE_CURRENT_LIST_DIR}/form1_commands.cpp
      ${CMAKE_CURRENT_LIST_DIR}/program_main.cpp
      ${PROJECT_SOURCE_DIR}/platform/single_instance.cpp
    DEPS qm_dialogs qm_platform qm_state qm_text qm_ini qm_version qm_bindings qm_pictures
         qm_soundcue qm_lcl qm_widgets qm_gpsapi_binding qm_serial
         Qt6::Widgets Qt6::Network)

  add_executable(quellmark ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  set_target_properties(quellmark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QM_PROGRAM_DIR})
  target_include_directories(quellmark PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(quellmark PRIVATE qm_window)
  qm_warnings(quellmark)
endif()
