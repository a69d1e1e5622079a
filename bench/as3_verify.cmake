# The verifier benchmark reads the blocks of the haxe movies (built by tests/movies.cmake) and, when it is
# there, of the conformance corpus; it assembles its synthetic bodies with the test tools' ABC assembler.
if(TARGET bench_as3_verify)
  target_sources(bench_as3_verify PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/abc_writer.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/swf_blocks.cpp)
  target_link_libraries(bench_as3_verify PRIVATE z)
  if(NOT DEFINED LUMO_CONFORMANCE_DIR)
    set(LUMO_CONFORMANCE_DIR ${PROJECT_SOURCE_DIR}/../shared/conformance)
  endif()
  target_compile_definitions(bench_as3_verify PRIVATE LUMO_MOVIE_DIR="${PROJECT_BINARY_DIR}/tests/movies"
    LUMO_CONFORMANCE_DIR="${LUMO_CONFORMANCE_DIR}")
  if(TARGET lumo_movies)
    add_dependencies(bench_as3_verify lumo_movies)
  endif()
endif()
