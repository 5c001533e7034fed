# The favourites, save-favourite and photo windows over the main window, with
# the real image loader module and small JPEG fixtures; offscreen.
if(QM_GUI AND TARGET qm_window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  foreach(_qm_t test_form4 test_form5 test_form6 test_photo_launch test_favorites_e2e)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/gui/${_qm_t}.cpp)
      qm_add_gtest(${_qm_t}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui/${_qm_t}.cpp
        LIBS qm_window Qt6::Test
        ENV QT_QPA_PLATFORM=offscreen)
      if(TARGET ${_qm_t})
        target_compile_definitions(${_qm_t} PRIVATE
          QM_TEST_PROGRAM_DIR="${QM_PROGRAM_DIR}"
          QM_TEST_JPEG_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/jpeg")
        add_dependencies(${_qm_t} mod_aygshell)
      endif()
    endif()
  endforeach()
endif()
