# Links handed to the user's own programs through xdg-open.
if(NOT QM_FUZZ)
  qm_add_library(qm_link_opener
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_opener.cpp
    DEPS qm_platform qm_spawn qm_posted_answer Qt6::Core)
endif()
