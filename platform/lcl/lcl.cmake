# The class library's picture control, picture button and edit, the layout
# helpers every window builds with, over Qt Widgets,
# and the hand-over between the main window and the secondary windows.
# Included from screen/widgets.cmake; the guard keeps a second inclusion harmless.
if(QM_GUI AND NOT TARGET qm_lcl)
  qm_add_library(qm_lcl
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/image_control.cpp
      ${CMAKE_CURRENT_LIST_DIR}/edit.cpp
      ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
      ${CMAKE_CURRENT_LIST_DIR}/window_switching.cpp
    DEPS Qt6::Widgets qm_picture_resources)
endif()
