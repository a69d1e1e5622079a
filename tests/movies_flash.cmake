# Script movies of the flash classes checked beyond their trace output (the movies themselves are built by
# movies.cmake, which this fragment follows by name): the sound movie through lumo-play --wav.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
if(LUMO_HAXE AND TARGET lumo-play)
  add_test(NAME movie_sound_wav
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sound_movie_check.py $<TARGET_FILE:lumo-play>
      ${LUMO_MOVIE_OUT}/sound.swf ${CMAKE_CURRENT_BINARY_DIR}/movie_sound.wav
      ${LUMO_MOVIE_SOURCES}/sound/expected.txt 4410)
endif()

# The Graphics movie drawn through the software rasteriser against its reference picture.
if(TARGET test_draw_graphics_movie)
  add_dependencies(test_draw_graphics_movie lumo_movies)
  target_compile_definitions(test_draw_graphics_movie PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}")
endif()
