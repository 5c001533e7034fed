# The favourites in the settings file: listing, decoding, removing with their
# photos, the naming rules and adding several in one rewrite.
qm_add_library(qm_favorites_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/favorites_store.cpp
  DEPS qm_photo_files qm_ini qm_text qm_platform)
