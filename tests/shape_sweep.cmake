# The corpus sweep: every shape, morph shape and glyph of the conformance corpus's movies and of the demo
# movie through flattening, triangulation, fringes and strokes (one test per corpus suite, so that they
# run side by side; under ASan in the sanitizer build). Without the corpus the suites are skipped.
set(LUMO_CONFORMANCE_DIR ${PROJECT_SOURCE_DIR}/../shared/conformance CACHE PATH "the conformance corpus")
target_compile_definitions(test_shape_sweep PRIVATE LUMO_CONFORMANCE_DIR="${LUMO_CONFORMANCE_DIR}"
  LUMO_DEMO_MOVIE="${PROJECT_BINARY_DIR}/host/demo.swf")
