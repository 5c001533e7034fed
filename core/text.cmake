# Text and number helpers, with the reading of the user's numeric locale.
qm_add_library(qm_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/text_helpers.cpp
    ${PROJECT_SOURCE_DIR}/platform/locale.cpp)
