# A photo decoded for the photo window and the favourites preview: the wait
# cursor while the real image loader module runs, and what a refused photo
# shows; offscreen.
if(QM_GUI AND TARGET qm_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_TEST_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
  qm_add_gtest(test_photo_decode
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/test_photo_decode.cpp
    LIBS qm_window Qt6::Test PkgConfig::QM_TEST_LIBJPEG
    ENV QT_QPA_PLATFORM=offscreen)
  if(TARGET test_photo_decode)
    target_compile_definitions(test_photo_decode PRIVATE
      QM_TEST_PROGRAM_DIR="${QM_PROGRAM_DIR}"
      QM_TEST_JPEG_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/jpeg")
    add_dependencies(test_photo_decode mod_aygshell)
  endif()
endif()
