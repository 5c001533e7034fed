# Tests of the registry file, the driver binding, run-time modules and the
# gpsapi module over a real gpsd.
qm_add_gtest(test_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_registry.cpp
  LIBS qm_registry)

qm_add_gtest(test_gps_api
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_gps_api.cpp
  LIBS qm_gpsapi_binding)

# The module over gpsd. The test runs from a program folder of its own, where
# it writes the registry file that points the module at its gpsd; its cases
# share that file and so run one at a time.
if(QM_TESTS AND TARGET mod_gpsapi)
  add_executable(test_gpsd ${CMAKE_CURRENT_LIST_DIR}/integration/test_gpsd.cpp)
  set_target_properties(test_gpsd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/gpsd)
  target_include_directories(test_gpsd PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_gpsd PRIVATE
    QM_PROGRAM_DIR="${QM_PROGRAM_DIR}"
    QM_GPSD_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/fixtures/gpsd/drive.nmea")
  target_link_libraries(test_gpsd PRIVATE qm_gpsapi_binding GTest::gtest GTest::gtest_main)
  add_dependencies(test_gpsd mod_gpsapi)
  qm_warnings(test_gpsd)
  # One open in a process of its own, which the test starts where the name
  # lookup is under its control; it reads the same registry file.
  add_executable(gpsd_open_probe ${CMAKE_CURRENT_LIST_DIR}/integration/gpsd_open_probe.cpp)
  set_target_properties(gpsd_open_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/gpsd)
  target_include_directories(gpsd_open_probe PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(gpsd_open_probe PRIVATE QM_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  target_link_libraries(gpsd_open_probe PRIVATE qm_gpsapi_binding)
  qm_warnings(gpsd_open_probe)
  target_compile_definitions(test_gpsd PRIVATE QM_GPSD_OPEN_PROBE="$<TARGET_FILE:gpsd_open_probe>")
  add_dependencies(test_gpsd gpsd_open_probe)
  gtest_discover_tests(test_gpsd
    PROPERTIES RESOURCE_LOCK gpsapi_registry_file TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endif()

# Real dlopen of two tiny modules built here: one with the symbol the test
# looks for, one without it.
if(QM_TESTS)
  set(_qm_probe_dir ${CMAKE_BINARY_DIR}/tests/modules)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/probe.c
    CONTENT "__attribute__((visibility(\"default\"))) int QmProbeAnswer(void) { return 42; }\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/probe_bare.c
    CONTENT "__attribute__((visibility(\"default\"))) int QmProbeOther(void) { return 7; }\n")
  foreach(_qm_probe probe probe_bare)
    add_library(test_module_${_qm_probe} MODULE ${CMAKE_CURRENT_BINARY_DIR}/${_qm_probe}.c)
    set_target_properties(test_module_${_qm_probe} PROPERTIES
      PREFIX "" OUTPUT_NAME ${_qm_probe} SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${_qm_probe_dir})
  endforeach()
  qm_add_gtest(test_dynlib_modules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_dynlib_modules.cpp
    LIBS qm_platform)
  target_compile_definitions(test_dynlib_modules PRIVATE QM_TEST_MODULE_DIR="${_qm_probe_dir}")
  add_dependencies(test_dynlib_modules test_module_probe test_module_probe_bare)
endif()
