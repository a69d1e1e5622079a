# The host-access benchmark calls a script function of the host movie when the movies were built.
if(TARGET bench_host_access)
  target_compile_definitions(bench_host_access PRIVATE LUMO_BENCH_MOVIE_DIR="${PROJECT_BINARY_DIR}/tests/movies")
endif()
