# Starting a program for the user with an argument vector, and reaping it on a
# waiter thread (the photo hand-over and the link opener both use it).
qm_add_library(qm_spawn
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/spawn.cpp)
