# lensgrab.so in the program folder: the camera module. The program loads it at
# every start, so it links no media library; its helper lensgrab-media.so
# (GStreamer for the still, exiv2 for its EXIF GPS fields) sits beside it and
# is loaded at the first capture. The registry names the camera, so the
# registry code is linked in, kept private to the module.
if(NOT QM_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_LENSGRAB_MEDIA REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 exiv2)
  add_library(mod_lensgrab_media MODULE
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/media.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/still_capture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/exif_gps.cpp)
  set_target_properties(mod_lensgrab_media PROPERTIES
    PREFIX ""
    OUTPUT_NAME lensgrab-media
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${QM_PROGRAM_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(mod_lensgrab_media PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(mod_lensgrab_media PRIVATE PkgConfig::QM_LENSGRAB_MEDIA)
  # GStreamer's types and threads cannot be taken back once made, so the
  # helper stays in memory once loaded.
  target_link_options(mod_lensgrab_media PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,nodelete)
  qm_warnings(mod_lensgrab_media)

  add_library(mod_lensgrab MODULE
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/lensgrab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/camera_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lensgrab/media_loader.cpp)
  set_target_properties(mod_lensgrab PROPERTIES
    PREFIX ""
    OUTPUT_NAME lensgrab
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${QM_PROGRAM_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(mod_lensgrab PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(mod_lensgrab PRIVATE qm_registry ${CMAKE_DL_LIBS})
  target_link_options(mod_lensgrab PRIVATE -Wl,--exclude-libs,ALL)
  # Whatever builds the module builds its helper.
  add_dependencies(mod_lensgrab mod_lensgrab_media)
  qm_warnings(mod_lensgrab)
endif()
