# A photo preview: the time the image loader holds the window and its memory.
if(QM_BENCH)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QM_BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  # The noisy and many-scan pictures are made with the encoder's scan scripts.
  pkg_check_modules(QM_BENCH_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
  qm_add_benchmark(bench_preview
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_preview.cpp
    LIBS PkgConfig::QM_BENCH_TURBOJPEG PkgConfig::QM_BENCH_LIBJPEG ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_preview PRIVATE QM_BENCH_PROGRAM_DIR="${QM_PROGRAM_DIR}")
  add_dependencies(bench_preview mod_aygshell)
endif()
