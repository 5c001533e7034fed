# The capture step over the camera module, for the save-favourite window.
qm_add_library(qm_camera_capture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_capture.cpp
  DEPS qm_bindings qm_platform)
