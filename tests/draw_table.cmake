# Tiled drawing and the table's handles read the demo movie and the script movies that the build writes.
foreach(suite test_draw_tiles test_draw_contract)
  if(TARGET ${suite})
    add_dependencies(${suite} lumo-demo-movie lumo_movies)
    target_compile_definitions(${suite} PRIVATE LUMO_DEMO_MOVIE="${PROJECT_BINARY_DIR}/host/demo.swf"
      LUMO_MOVIE_DIR="${CMAKE_CURRENT_BINARY_DIR}/movies")
  endif()
endforeach()
