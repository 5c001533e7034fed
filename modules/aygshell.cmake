# aygshell.so in the program folder: the image-file loader (JPEG by libjpeg-turbo).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_AYGSHELL_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
add_library(mod_aygshell MODULE
  ${CMAKE_CURRENT_LIST_DIR}/aygshell/shloadimagefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aygshell/jpeg_scans.cpp)
set_target_properties(mod_aygshell PROPERTIES
  PREFIX ""
  OUTPUT_NAME aygshell
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${QM_PROGRAM_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(mod_aygshell PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mod_aygshell PRIVATE PkgConfig::QM_AYGSHELL_TURBOJPEG)
qm_warnings(mod_aygshell)
