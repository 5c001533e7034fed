# Settings file, version stand-in, run-time bindings and the image loader module.
qm_add_gtest(test_ini_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_ini_file.cpp
  LIBS qm_ini qm_text)

qm_add_gtest(test_bindings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_bindings.cpp
  LIBS qm_bindings)

if(QM_TESTS)
  # The module test makes some of its JPEGs with the real encoder.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_TEST_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  # Progressive JPEGs of a chosen number of scans need the encoder's scan scripts.
  pkg_check_modules(QM_TEST_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
endif()
qm_add_gtest(test_aygshell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_aygshell.cpp
  LIBS qm_platform PkgConfig::QM_TEST_TURBOJPEG PkgConfig::QM_TEST_LIBJPEG)

# Both load the real aygshell.so from the program folder.
foreach(_qm_t test_bindings test_aygshell)
  if(TARGET ${_qm_t})
    add_dependencies(${_qm_t} mod_aygshell)
    target_compile_definitions(${_qm_t} PRIVATE
      QM_TEST_PROGRAM_DIR="${QM_PROGRAM_DIR}"
      QM_TEST_JPEG_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/jpeg")
  endif()
endforeach()

# The settings file's writer: owners, read-only files, locks, links.
qm_add_gtest(test_replace_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_replace_file.cpp
  LIBS qm_ini qm_text)
