# The interpreter's, the game-UI, the collector's and the string-building program benchmarks run programs of
# bench/programs/ that as3_interp.cmake compiles, beside Lua 5.4 in the same run.
foreach(bench bench_as3_interp bench_as3_ui bench_as3_game bench_gc_retention bench_gc_memory bench_string_append bench_as3_keys)
  if(TARGET ${bench})
    target_link_libraries(${bench} PRIVATE PkgConfig::LUMO_BENCH_LUA)
    if(TARGET bench_as3_interp_programs)
      add_dependencies(${bench} bench_as3_interp_programs)
      target_compile_definitions(${bench} PRIVATE LUMO_BENCH_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}/programs"
        LUMO_BENCH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/programs")
    else()
      target_compile_definitions(${bench} PRIVATE LUMO_BENCH_PROGRAM_DIR="" LUMO_BENCH_SOURCE_DIR="")
    endif()
  endif()
endforeach()
