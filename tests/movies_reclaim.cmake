# The suites of the reclaiming of dropped display objects and of the minor collections' display work play
# the drops and stores movies (built by movies.cmake, which this fragment follows by name).
foreach(suite test_as3_display_reclaim test_as3_gc_display)
  if(TARGET ${suite})
    add_dependencies(${suite} lumo_movies)
    target_compile_definitions(${suite} PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}")
  endif()
endforeach()
