# The main window guiding a walker fed by nmea-sim at 1 Hz and 9600 baud, in
# COM mode and in driver mode (gpsd on the simulator's line): the age of the
# position on display (share of bursts shown, interval between changes, age at
# first display, time-averaged age on screen), CPU while navigating beside the
# idle window, peak memory.
if(TARGET qm_window AND TARGET qm_nmea_walk)
  qm_add_benchmark(bench_walk
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_walk.cpp
    LIBS qm_window qm_nmea_walk)
  if(TARGET bench_walk)
    target_compile_definitions(bench_walk PRIVATE QM_PROGRAM_DIR="${QM_PROGRAM_DIR}")
    add_dependencies(bench_walk mod_gpsapi)
  endif()
endif()
