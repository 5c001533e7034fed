# The main screen's smaller components: the alert panel, the About window and
# the clipboard text. The picture control they sit beside lives in platform/lcl.
if(QM_GUI)
  include(${CMAKE_CURRENT_LIST_DIR}/../platform/lcl/lcl.cmake)

  qm_add_library(qm_widgets
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/alert.cpp
      ${CMAKE_CURRENT_LIST_DIR}/about_form.cpp
      ${CMAKE_CURRENT_LIST_DIR}/clipboard_text.cpp
    DEPS qm_platform qm_lcl Qt6::Widgets)
  # The About text, compiled in.
  qt_add_resources(qm_widgets about_text
    PREFIX /about
    BASE ${PROJECT_SOURCE_DIR}/resources/about
    FILES ${PROJECT_SOURCE_DIR}/resources/about/about_text.txt)
endif()
