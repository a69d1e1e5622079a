# The suite of the reclaiming of dropped display objects plays the drops movie (built by movies.cmake,
# which this fragment follows by name).
if(TARGET test_as3_display_reclaim)
  add_dependencies(test_as3_display_reclaim lumo_movies)
  target_compile_definitions(test_as3_display_reclaim PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}")
endif()
