# Tests of the registry file, the driver binding, run-time modules and the
# gpsapi module over a real gpsd.
qm_add_gtest(test_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_registry.cpp
  LIBS qm_registry)

qm_add_gtest(test_gps_api
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_gps_api.cpp
  LIBS qm_gpsapi_binding)
