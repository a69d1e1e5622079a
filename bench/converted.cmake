# The converted-file benchmark writes its file with the test tools' converted-file writer.
if(TARGET bench_converted)
  target_link_libraries(bench_converted PRIVATE lumo_testtools)
endif()
