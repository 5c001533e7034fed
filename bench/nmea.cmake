# Parsing one second of NMEA output, against a plain copy of the same text.
qm_add_benchmark(bench_nmea SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_nmea.cpp LIBS qm_nmea qm_nmea_sim)
