# The child-list benchmark: the children movie of bench/programs/ (compiled by the interpreter benchmark's
# rule), driven through script calls, beside a plain linked list.
if(TARGET bench_display_children)
  if(TARGET bench_as3_interp_programs)
    add_dependencies(bench_display_children bench_as3_interp_programs)
    target_compile_definitions(bench_display_children PRIVATE LUMO_BENCH_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}/programs")
  else()
    target_compile_definitions(bench_display_children PRIVATE LUMO_BENCH_PROGRAM_DIR="")
  endif()
endif()
