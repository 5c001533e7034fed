# gpsapi.so in the program folder: the GPS driver library over gpsd (libgps).
# Host and port come from the registry file, so the registry code is linked
# in, kept private to the module.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_GPSAPI_LIBGPS REQUIRED IMPORTED_TARGET libgps)

# What the module makes of gpsd's stream before and after libgps decodes it:
# the report lines and whether a fix is one to use. Apart, so that the tests
# and the fuzz build (which has no module) reach it.
qm_add_library(qm_gpsd_reports
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gpsapi/report_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gpsapi/usable_fix.cpp
  DEPS PkgConfig::QM_GPSAPI_LIBGPS)

if(NOT QM_FUZZ)
  add_library(mod_gpsapi MODULE
    ${CMAKE_CURRENT_LIST_DIR}/gpsapi/gpsapi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gpsapi/gpsd_address.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gpsapi/gpsd_session.cpp)
  set_target_properties(mod_gpsapi PROPERTIES
    PREFIX ""
    OUTPUT_NAME gpsapi
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${QM_PROGRAM_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(mod_gpsapi PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(mod_gpsapi PRIVATE qm_registry qm_gpsd_reports PkgConfig::QM_GPSAPI_LIBGPS)
  target_link_options(mod_gpsapi PRIVATE -Wl,--exclude-libs,ALL)
  qm_warnings(mod_gpsapi)
endif()
