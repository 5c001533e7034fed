# The sound cues, played from the program folder.
qm_add_library(qm_soundcue
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_cue.cpp
  DEPS qm_sound qm_platform)
