qm_add_gtest(test_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_sound.cpp
  LIBS qm_soundcue qm_sound qm_platform)
if(TARGET test_sound)
  # Checks the cue files made by wavegen in the program folder.
  target_compile_definitions(test_sound PRIVATE QM_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  if(TARGET qm_sound_files)
    add_dependencies(test_sound qm_sound_files)
  endif()
endif()
