# Reading registry.txt: the time grows with the text, however it is shaped.
qm_add_benchmark(bench_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_registry.cpp
  LIBS qm_registry)
