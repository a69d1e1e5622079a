# A C host of the header alone, built against include/lumo.h and the shared library (C99, warnings as
# errors; on Windows beside lumo.dll) and run on one of the script movies.
function(lumo_c_host name movie)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.c)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE lumo ${ARGN})
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${name} PRIVATE -Wall -Wextra -pedantic -Werror)
  if(WIN32)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(LUMO_HAXE)
    add_dependencies(${name} lumo_movies)
    add_test(NAME ${name} COMMAND ${name} ${LUMO_MOVIE_OUT}/${movie})
  endif()
endfunction()

# The host movie (tests/movies/host) from outside: the C host program, built against include/lumo.h alone
# and the shared library, drives its values, functions and callbacks; the host-movie suite runs it for
# 10,000 frames of garbage under the memory accounting.
lumo_c_host(host_program host.swf)
if(LUMO_HAXE)
  if(TARGET test_host_movie)
    add_dependencies(test_host_movie lumo_movies)
    target_compile_definitions(test_host_movie PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}")
  endif()
endif()

# The input movie (tests/movies/host_input) from outside: the C input host, built the same way, sends it keys,
# mouse moves and clicks and checks the answers and result words; it also makes small movies of its own
# (zlib compresses one of them).
find_package(ZLIB REQUIRED)
lumo_c_host(host_input host_input.swf ZLIB::ZLIB)

# Destruction from inside the player's own callbacks, from a C host built the same way, on the external
# movie (tests/movies/external_host).
lumo_c_host(host_destroy external_host.swf)

# Script runs that call the host (reads inside every kind of run, the bound stopping each, destruction
# from the warning callback, running out of memory), from a C host built the same way, on the movie
# tests/movies/host_runs.
lumo_c_host(host_runs host_runs.swf)

# Handles of one player given to another (names, paths, references), and draws from inside another
# player's texture builds, from a C host built the same way, on two players of the host movie.
lumo_c_host(host_players host.swf)
