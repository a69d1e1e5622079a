# Graphics path building beside cairo's path building; the benchmark makes its VM with the tests' tools.
if(TARGET bench_graphics AND TARGET lumo_testtools)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMO_GRAPHICS_CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(bench_graphics PRIVATE lumo_testtools PkgConfig::LUMO_GRAPHICS_CAIRO)
endif()
