# "POI > favorites": point files read into the favourites of the settings file.
qm_add_library(qm_poi_import
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/poi_import.cpp
  DEPS qm_favorites_store qm_text)
