# The favourites commands (POI import, delete one, delete all) on a real
# settings file: the time per favourite from 1,000 to 200,000 favourites.
qm_add_benchmark(bench_favorites
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_favorites.cpp
  LIBS qm_poi_import qm_favorites_store qm_file_service)
# The same commands through the favourites window, offscreen, with the list
# reload the user waits for.
if(TARGET qm_window)
  qm_add_benchmark(bench_favorites_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_favorites_window.cpp
    LIBS qm_window)
endif()
# The same commands at 2,000 and 32,000 favourites, run by ctest: fails when
# the time per favourite grows more than four times between the two.
qm_add_benchmark(bench_favorites_growth
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/favorites_growth.cpp
  LIBS qm_poi_import qm_favorites_store qm_file_service)
if(QM_TESTS AND TARGET bench_favorites_growth)
  add_test(NAME FavoritesCostGrowsWithTheirNumberOnly COMMAND bench_favorites_growth)
  set_tests_properties(FavoritesCostGrowsWithTheirNumberOnly PROPERTIES TIMEOUT 600)
endif()
# A language switch and a single delete at 2,000 and 200,000 favourites, each
# run in a process of its own: the command's time and peak memory; and how
# long the largest import holds the settings file's lock.
qm_add_benchmark(bench_settings_write
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_settings_write.cpp
  LIBS qm_poi_import qm_favorites_store qm_file_service)
