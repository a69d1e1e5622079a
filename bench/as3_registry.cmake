# The registry benchmark runs beside a Lua 5.4 state opening its standard libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_BENCH_LUA REQUIRED IMPORTED_TARGET lua5.4)
if(TARGET bench_as3_registry)
  target_link_libraries(bench_as3_registry PRIVATE PkgConfig::LUMO_BENCH_LUA)
endif()
