# Fuzz targets of the readers of files in the program folder: wave files, the
# settings file and the registry file.
qm_add_fuzzer(wave SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_wave.cpp LIBS qm_sound)
qm_add_fuzzer(ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp LIBS qm_ini)
qm_add_fuzzer(registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_registry.cpp LIBS qm_registry)
