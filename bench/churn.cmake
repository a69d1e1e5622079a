# The display churn benchmark: the churn movie of bench/programs/ (compiled by the interpreter benchmark's
# rule), ticked and drawn through the software rasteriser, beside the same churn in Lua 5.4.
if(TARGET bench_display_churn)
  target_link_libraries(bench_display_churn PRIVATE lumo_host_backends PkgConfig::LUMO_BENCH_LUA)
  if(TARGET bench_as3_interp_programs)
    add_dependencies(bench_display_churn bench_as3_interp_programs)
    target_compile_definitions(bench_display_churn PRIVATE LUMO_BENCH_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}/programs")
  else()
    target_compile_definitions(bench_display_churn PRIVATE LUMO_BENCH_PROGRAM_DIR="")
  endif()
endif()
