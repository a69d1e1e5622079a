# The benchmark of the bound plays the host-runs test movie (tests/movies/host_runs) when the movies were
# built.
if(TARGET bench_script_bound)
  target_compile_definitions(bench_script_bound PRIVATE LUMO_BENCH_MOVIE_DIR="${PROJECT_BINARY_DIR}/tests/movies")
endif()
