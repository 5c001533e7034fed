# The serial reader against a simulated 1 Hz receiver: CPU per minute and the
# freshness of the texts it hands on.
if(TARGET qm_serial)
  qm_add_benchmark(bench_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_reader.cpp
    LIBS qm_serial qm_nmea_sim)
endif()
