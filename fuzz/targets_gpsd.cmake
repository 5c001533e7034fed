# Fuzz target of the report lines the gpsapi module cuts out of gpsd's stream,
# each then decoded by libgps as the module does.
qm_add_fuzzer(gpsd_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gpsd_lines.cpp LIBS qm_gpsd_reports)
