# The symbol library the display script movies are compiled against (haxe -swf-lib): linked clips with
# frames, labels and shapes, which a Haxe program cannot make itself. movies.cmake reads the per-movie
# haxe arguments and dependencies set here.
add_executable(lumo-make-movie-library ${CMAKE_CURRENT_SOURCE_DIR}/make_movie_library.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/swf_writer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/abc_writer.cpp)
target_include_directories(lumo-make-movie-library PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(lumo-make-movie-library PRIVATE z)
set(LUMO_MOVIE_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/movies/display_library.swf)
add_custom_command(OUTPUT ${LUMO_MOVIE_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/movies
  COMMAND lumo-make-movie-library ${LUMO_MOVIE_LIBRARY}
  DEPENDS lumo-make-movie-library)
foreach(name display)
  set(LUMO_MOVIE_HAXE_ARGS_${name} -swf-lib ${LUMO_MOVIE_LIBRARY} -swf-header 320:240:30:ffffff)
  set(LUMO_MOVIE_DEPENDS_${name} ${LUMO_MOVIE_LIBRARY})
endforeach()
