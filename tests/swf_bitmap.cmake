# The bitmap tests encode their JPEG images with libjpeg-turbo.
if(TARGET test_swf_bitmap)
  target_link_libraries(test_swf_bitmap PRIVATE jpeg)
endif()
