# The JPEG decoder's tests use libjpeg-turbo as the oracle.
if(TARGET test_jpeg)
  target_link_libraries(test_jpeg PRIVATE jpeg)
endif()
