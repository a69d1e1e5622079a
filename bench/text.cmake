# The text benchmark runs FreeType (the anchor) beside the library on DejaVu Sans; it builds its movie with
# the tests' SWF writer.
if(TARGET bench_text)
  if(TARGET lumo_testtools)
    find_package(Freetype REQUIRED)
    target_link_libraries(bench_text PRIVATE lumo_testtools Freetype::Freetype)
  else()
    set_target_properties(bench_text PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
