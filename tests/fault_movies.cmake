# The out-of-memory sweep over whole movies reads the demo movie, the haxe movies and the corpus.
# The corpus lies beside the checkout, or beside the directory of worktrees.
set(LUMO_FAULT_CORPUS ${PROJECT_SOURCE_DIR}/../shared/conformance)
if(NOT EXISTS ${LUMO_FAULT_CORPUS} AND EXISTS ${PROJECT_SOURCE_DIR}/../../shared/conformance)
  set(LUMO_FAULT_CORPUS ${PROJECT_SOURCE_DIR}/../../shared/conformance)
endif()
if(TARGET test_fault_movies)
  add_dependencies(test_fault_movies lumo-demo-movie lumo_movies)
  target_compile_definitions(test_fault_movies PRIVATE LUMO_DEMO_MOVIE="${PROJECT_BINARY_DIR}/host/demo.swf"
    LUMO_MOVIE_DIR="${CMAKE_CURRENT_BINARY_DIR}/movies" LUMO_MOVIE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/movies"
    LUMO_CORPUS_DIR="${LUMO_FAULT_CORPUS}")
endif()
