# Fuzz target of the image loader's scan count, which walks every byte of a
# photo file before the decoder sees it.
qm_add_fuzzer(jpeg_scans
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_jpeg_scans.cpp ${PROJECT_SOURCE_DIR}/modules/aygshell/jpeg_scans.cpp)
if(TARGET fuzz_jpeg_scans)
  target_include_directories(fuzz_jpeg_scans PRIVATE ${PROJECT_SOURCE_DIR})
endif()
