# artgen draws the program's pictures at build time (resources/pictures.cmake
# runs it). Plain C++, no Qt; only the windowed build needs its output.
if(QM_GUI)
  add_executable(artgen
    ${CMAKE_CURRENT_LIST_DIR}/artgen/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/artgen/art.cpp
    ${CMAKE_CURRENT_LIST_DIR}/artgen/bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/artgen/canvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/artgen/font.cpp)
  set_target_properties(artgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  qm_warnings(artgen)
endif()
