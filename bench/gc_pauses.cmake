# The collector pause benchmark runs Lua 5.4's collector on the same workload beside it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_BENCH_LUA_PAUSES REQUIRED IMPORTED_TARGET lua5.4)
if(TARGET bench_gc_pauses)
  target_link_libraries(bench_gc_pauses PRIVATE PkgConfig::LUMO_BENCH_LUA_PAUSES)
endif()
