# The run-time bindings to the image loader and the camera library.
qm_add_library(qm_bindings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/image_loader_binding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/camera_binding.cpp
  DEPS qm_platform qm_version)
