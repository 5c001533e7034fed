# Fuzz targets of the text helpers and the NMEA parser.
qm_add_fuzzer(nmea SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nmea.cpp LIBS qm_nmea)
qm_add_fuzzer(numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_numbers.cpp LIBS qm_text)
qm_add_fuzzer(split SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_split.cpp LIBS qm_text)
