# The shared position state.
qm_add_library(qm_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_state.cpp)
