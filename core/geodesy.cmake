# Geodesic distance and azimuths on the WGS84 ellipsoid. Contraction into fused
# multiply-adds is off so that the results are the same to the last bit on
# every processor; errno is never read, so sqrt needs no slow path for it.
qm_add_library(qm_geodesy SOURCES ${CMAKE_CURRENT_LIST_DIR}/geodesy.cpp)
target_compile_options(qm_geodesy PRIVATE -ffp-contract=off -fno-math-errno)
