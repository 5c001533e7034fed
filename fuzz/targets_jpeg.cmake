# Fuzz targets of the image loader's scan count, which walks every byte of a
# photo file before the decoder sees it: the count on its own, and the count
# against the scans libjpeg starts on the same bytes.
qm_add_fuzzer(jpeg_scans
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_jpeg_scans.cpp ${PROJECT_SOURCE_DIR}/modules/aygshell/jpeg_scans.cpp)
if(TARGET fuzz_jpeg_scans)
  target_include_directories(fuzz_jpeg_scans PRIVATE ${PROJECT_SOURCE_DIR})
endif()

if(QM_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_FUZZ_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
endif()
qm_add_fuzzer(jpeg_scan_agreement
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_jpeg_scan_agreement.cpp ${PROJECT_SOURCE_DIR}/modules/aygshell/jpeg_scans.cpp
  LIBS PkgConfig::QM_FUZZ_LIBJPEG)
if(TARGET fuzz_jpeg_scan_agreement)
  target_include_directories(fuzz_jpeg_scan_agreement PRIVATE ${PROJECT_SOURCE_DIR})
endif()
