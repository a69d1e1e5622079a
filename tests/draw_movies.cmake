# The drawing tests read the demo movie that the build writes.
if(TARGET test_draw_movies)
  add_dependencies(test_draw_movies lumo-demo-movie)
  target_compile_definitions(test_draw_movies PRIVATE LUMO_DEMO_MOVIE="${PROJECT_BINARY_DIR}/host/demo.swf"
    LUMO_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/conformance")
endif()
