# The JPEG benchmark runs libjpeg-turbo beside the library's decoder.
if(TARGET bench_jpeg)
  target_link_libraries(bench_jpeg PRIVATE jpeg)
endif()
