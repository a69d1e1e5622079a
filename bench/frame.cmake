# The full-frame benchmark: the busy movie written with the tests' SWF writer, drawn by the software
# rasteriser, beside the same scene drawn by cairo.
if(TARGET bench_frame)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMO_FRAME_CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_sources(bench_frame PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/swf_writer.cpp)
  target_link_libraries(bench_frame PRIVATE lumo_host_backends PkgConfig::LUMO_FRAME_CAIRO z)
endif()
