# fuzz/run-all over stand-in targets: a target that fails is reported as a
# finding and fails the run.
if(QM_TESTS)
  add_test(NAME fuzz_run_all_reports_findings
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/integration/fuzz_run_all.sh ${PROJECT_SOURCE_DIR}/fuzz/run-all)
  set_tests_properties(fuzz_run_all_reports_findings PROPERTIES TIMEOUT 120)
endif()
