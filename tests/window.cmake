# The main window on Qt's offscreen platform, and the real program: two starts
# for the single-instance rule and a run under Xvfb with a screenshot.
if(QM_GUI AND TARGET qm_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  qm_add_gtest(test_form1
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_form1.cpp
    LIBS qm_window Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
  qm_add_gtest(test_settings_commands
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_settings_commands.cpp
    LIBS qm_window Qt6::Test
    ENV QT_QPA_PLATFORM=offscreen)
  qm_add_gtest(test_program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/integration/test_program.cpp
    LIBS qm_window
    ENV QT_QPA_PLATFORM=offscreen)
  if(TARGET test_program)
    target_compile_definitions(test_program PRIVATE
      QM_PROGRAM_DIR="${QM_PROGRAM_DIR}" QM_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}"
      QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(test_program quellmark)
    # The X client library lets the test press the window's close box.
    find_package(PkgConfig)
    if(PkgConfig_FOUND)
      pkg_check_modules(QM_X11 IMPORTED_TARGET x11)
    endif()
    if(QM_X11_FOUND)
      target_link_libraries(test_program PRIVATE PkgConfig::QM_X11)
      target_compile_definitions(test_program PRIVATE QM_HAVE_X11)
    endif()
  endif()
endif()
