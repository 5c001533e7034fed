# wavegen makes the four sound cues into the program folder's sounds/ at build time.
if(NOT QM_FUZZ)
  add_executable(wavegen ${CMAKE_CURRENT_LIST_DIR}/wavegen/main.cpp)
  set_target_properties(wavegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  qm_warnings(wavegen)
  set(QM_SOUND_FILES
    ${QM_PROGRAM_DIR}/sounds/start.WAV
    ${QM_PROGRAM_DIR}/sounds/startavvio.WAV
    ${QM_PROGRAM_DIR}/sounds/stop.wav
    ${QM_PROGRAM_DIR}/sounds/inserito.wav)
  add_custom_command(
    OUTPUT ${QM_SOUND_FILES}
    COMMAND wavegen ${QM_PROGRAM_DIR}/sounds
    DEPENDS wavegen
    COMMENT "Making the sound cues"
    VERBATIM)
  add_custom_target(qm_sound_files ALL DEPENDS ${QM_SOUND_FILES})
endif()
