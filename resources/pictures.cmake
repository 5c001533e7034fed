# The compiled-in pictures: artgen draws them into the build tree together with
# a resource list, rcc turns that into C++ (uncompressed, so the program reads
# the BMP bytes in place), and qm_pictures holds them with the lookup by name.
if(QM_GUI)
  set(_qm_art ${CMAKE_CURRENT_BINARY_DIR}/art)
  add_custom_command(
    OUTPUT ${_qm_art}/qrc_qm_pictures.cpp
    BYPRODUCTS ${_qm_art}/pictures.qrc
    COMMAND artgen ${_qm_art}
    COMMAND Qt6::rcc --name qm_pictures --no-compress -o ${_qm_art}/qrc_qm_pictures.cpp ${_qm_art}/pictures.qrc
    DEPENDS artgen
    COMMENT "Drawing the pictures"
    VERBATIM)
  qm_add_library(qm_picture_resources
    SOURCES
      ${PROJECT_SOURCE_DIR}/platform/lcl/pictures.cpp
      ${_qm_art}/qrc_qm_pictures.cpp
    DEPS Qt6::Gui)
  # The main screen's registration, which also forgets the picture on show.
  qm_add_library(qm_pictures
    SOURCES ${PROJECT_SOURCE_DIR}/screen/pictures.cpp
    DEPS qm_picture_resources qm_state)
endif()
