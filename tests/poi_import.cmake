# Point files read into favourites, with the fixture file of tests/fixtures/poi.
qm_add_gtest(test_poi_import
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_poi_import.cpp
  LIBS qm_poi_import qm_favorites_store qm_ini qm_text)
if(TARGET test_poi_import)
  target_compile_definitions(test_poi_import PRIVATE QM_TEST_POI_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/poi")
endif()
