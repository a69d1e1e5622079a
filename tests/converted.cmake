# The converted-file tests encode their JPEG images with libjpeg-turbo.
if(TARGET test_converted)
  target_link_libraries(test_converted PRIVATE jpeg)
endif()
