# Fuzz target of the favourite values and photo names read from the settings file.
qm_add_fuzzer(favorites SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_favorites.cpp LIBS qm_favorites_store)
