# Two simulated walks at once from one tree (scripts/run --walk), for real, on
# an Xvfb display of the test's own.
if(QM_GUI AND QM_TESTS AND TARGET quellmark AND TARGET nmea-sim)
  find_program(QM_XVFB_PROGRAM Xvfb)
  if(QM_XVFB_PROGRAM)
    add_test(NAME walk_second_run_changes_nothing
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/integration/walk_lock.sh ${PROJECT_SOURCE_DIR} ${QM_PROGRAM_DIR}
              $<TARGET_FILE:nmea-sim>)
    set_tests_properties(walk_second_run_changes_nothing PROPERTIES TIMEOUT 300)
  endif()
endif()
