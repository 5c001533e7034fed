# Fuzz target of the point-file reader of "POI > favorites".
qm_add_fuzzer(poi SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_poi.cpp LIBS qm_poi_import qm_favorites_store qm_ini qm_text)
