# The project's own hosts make no texture past the size they state. The example host's back end, through
# its own table (tests/draw_example_textures.c includes examples/embed.c), built as the example is; and
# lumo-play's usage, which names its software back end's limits.
if(TARGET lumo-example)
  add_executable(draw_example_textures ${CMAKE_CURRENT_SOURCE_DIR}/draw_example_textures.c)
  target_include_directories(draw_example_textures PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(draw_example_textures PRIVATE lumo)
  if(NOT WIN32)
    target_link_libraries(draw_example_textures PRIVATE m)
  endif()
  set_target_properties(draw_example_textures PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(draw_example_textures PRIVATE -Wall -Wextra -pedantic -Werror)
  if(WIN32)
    set_target_properties(draw_example_textures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  add_test(NAME example_refuses_textures_past_its_stated_size COMMAND draw_example_textures)
endif()
if(TARGET lumo-play AND NOT WIN32)
  add_test(NAME lumo_play_states_its_texture_limits COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play>
    -DARGS=--help -DRC=0
    "-DSTDERR_MATCH=Textures: the software back end makes none of more than 16384 texels on a side or 16M"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lumo_play_check.cmake)
endif()
