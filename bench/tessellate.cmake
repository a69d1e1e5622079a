# The tessellation benchmarks: triangulation beside Debian's earcut (run by bench/earcut_anchor.py in the
# same run), and flattening and stroking of the corpus's shapes beside cairo's path flattening and
# stroker. Both read the conformance corpus (glyphs, shapes) when it is there.
set(LUMO_CONFORMANCE_DIR ${PROJECT_SOURCE_DIR}/../shared/conformance CACHE PATH "the conformance corpus")
if(TARGET bench_triangulate)
  target_compile_definitions(bench_triangulate PRIVATE LUMO_CONFORMANCE_DIR="${LUMO_CONFORMANCE_DIR}"
    LUMO_BENCH_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
endif()
if(TARGET bench_stroke)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMO_CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(bench_stroke PRIVATE PkgConfig::LUMO_CAIRO)
  target_compile_definitions(bench_stroke PRIVATE LUMO_CONFORMANCE_DIR="${LUMO_CONFORMANCE_DIR}")
endif()
