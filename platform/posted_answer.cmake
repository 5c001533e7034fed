# One answer carried from a waiter thread back to the waiting thread's event loop
# (the link opener and the photo hand-over both use it).
if(NOT QM_FUZZ)
  qm_add_library(qm_posted_answer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/posted_answer.cpp
    DEPS Qt6::Core)
endif()
