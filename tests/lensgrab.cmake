# The camera module for real, with GStreamer's test picture in place of the
# camera. The test runs from a program folder of its own, where it writes the
# registry file that names the camera; its cases share that file and so run
# one at a time.
if(QM_TESTS AND TARGET mod_lensgrab)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_TEST_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
  add_executable(test_lensgrab ${CMAKE_CURRENT_LIST_DIR}/unit/test_lensgrab.cpp)
  set_target_properties(test_lensgrab PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/lensgrab)
  target_include_directories(test_lensgrab PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_lensgrab PRIVATE QM_TEST_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  target_link_libraries(test_lensgrab PRIVATE qm_camera_capture qm_bindings PkgConfig::QM_TEST_EXIV2
                        GTest::gtest GTest::gtest_main)
  add_dependencies(test_lensgrab mod_lensgrab mod_aygshell)
  qm_warnings(test_lensgrab)
  gtest_discover_tests(test_lensgrab
    PROPERTIES RESOURCE_LOCK lensgrab_registry_file TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endif()

# Loading the module maps none of its media libraries; the first capture does.
# A program of its own, linking neither GStreamer nor exiv2, in the same folder
# (and so behind the same lock) as the test above.
if(QM_TESTS AND TARGET mod_lensgrab)
  add_executable(test_lensgrab_loading ${CMAKE_CURRENT_LIST_DIR}/unit/test_lensgrab_loading.cpp)
  set_target_properties(test_lensgrab_loading PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/lensgrab)
  target_include_directories(test_lensgrab_loading PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_lensgrab_loading PRIVATE QM_TEST_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  target_link_libraries(test_lensgrab_loading PRIVATE qm_camera_capture qm_bindings GTest::gtest GTest::gtest_main)
  add_dependencies(test_lensgrab_loading mod_lensgrab)
  qm_warnings(test_lensgrab_loading)
  gtest_discover_tests(test_lensgrab_loading
    PROPERTIES RESOURCE_LOCK lensgrab_registry_file TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endif()
