# The favourites store on a real settings file in a temporary program folder.
qm_add_gtest(test_favorites_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_favorites_store.cpp
  LIBS qm_favorites_store qm_file_service)

# The note of a delete under way in another copy, met by this copy's listing.
qm_add_gtest(test_favorites_note_lock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unit/test_favorites_note_lock.cpp
  LIBS qm_favorites_store qm_file_service)
