# The binding to the GPS driver library "gpsapi.dll" (served by modules/gpsapi).
qm_add_library(qm_gpsapi_binding
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gps_api.cpp
  DEPS qm_platform qm_state)
