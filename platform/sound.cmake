# PlaySoundW over ALSA, with a recording fake for tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QM_ALSA REQUIRED IMPORTED_TARGET alsa)
qm_add_library(qm_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
  DEPS qm_platform PkgConfig::QM_ALSA)
