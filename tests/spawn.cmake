# Starting a program for the user and reaping it on a waiter thread, and the
# link opener's report of its end back on the opening thread.
if(TARGET qm_link_opener)
  qm_add_gtest(test_spawn
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_spawn.cpp
    LIBS qm_spawn qm_link_opener qm_posted_answer
    LABELS thread)
endif()
