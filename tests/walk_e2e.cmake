# End to end: the real main window (offscreen) on a simulated walk, in COM mode
# through a pseudo-terminal and in driver mode through gpsd fed by gpsfake.
# The test runs from a folder of its own, where it writes the registry file
# that points the gpsapi module at its gpsd; its cases share that file and so
# run one at a time.
if(QM_TESTS AND QM_GUI AND TARGET qm_window AND TARGET mod_gpsapi AND TARGET qm_nmea_walk)
  add_executable(test_walk_e2e ${CMAKE_CURRENT_LIST_DIR}/integration/test_walk_e2e.cpp)
  set_target_properties(test_walk_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/walk_e2e)
  target_include_directories(test_walk_e2e PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_walk_e2e PRIVATE QM_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  target_link_libraries(test_walk_e2e PRIVATE qm_window qm_nmea_walk GTest::gtest GTest::gtest_main)
  add_dependencies(test_walk_e2e mod_gpsapi)
  qm_warnings(test_walk_e2e)
  gtest_discover_tests(test_walk_e2e
    PROPERTIES RESOURCE_LOCK walk_e2e_registry_file TIMEOUT 180 ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 60)
endif()
