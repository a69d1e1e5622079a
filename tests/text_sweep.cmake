# The text sweep lays out the text of the demo movie, the movie families and the conformance corpus.
if(TARGET test_text_sweep)
  find_package(ZLIB REQUIRED)
  add_dependencies(test_text_sweep lumo-demo-movie)
  target_link_libraries(test_text_sweep PRIVATE ZLIB::ZLIB)
  target_compile_definitions(test_text_sweep PRIVATE LUMO_DEMO_MOVIE="${PROJECT_BINARY_DIR}/host/demo.swf"
    LUMO_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/conformance")
endif()
