# The host movie (tests/movies/host) from outside: the C host program, built against include/lumo.h alone
# and the shared library, drives its values, functions and callbacks; the host-movie suite runs it for
# 10,000 frames of garbage under the memory accounting.
add_executable(host_program ${CMAKE_CURRENT_SOURCE_DIR}/host_program.c)
target_include_directories(host_program PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(host_program PRIVATE lumo)
set_target_properties(host_program PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(host_program PRIVATE -Wall -Wextra -pedantic -Werror)
if(WIN32)
  set_target_properties(host_program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})  # beside lumo.dll
endif()
if(LUMO_HAXE)
  add_dependencies(host_program lumo_movies)
  add_test(NAME host_program COMMAND host_program ${LUMO_MOVIE_OUT}/host.swf)
  if(TARGET test_host_movie)
    add_dependencies(test_host_movie lumo_movies)
    target_compile_definitions(test_host_movie PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}")
  endif()
endif()

# The input movie (tests/movies/host_input) from outside: the C input host, built the same way, sends it keys,
# mouse moves and clicks and checks the answers and result words; it also makes small movies of its own
# (zlib compresses one of them).
find_package(ZLIB REQUIRED)
add_executable(host_input ${CMAKE_CURRENT_SOURCE_DIR}/host_input.c)
target_include_directories(host_input PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(host_input PRIVATE lumo ZLIB::ZLIB)
set_target_properties(host_input PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(host_input PRIVATE -Wall -Wextra -pedantic -Werror)
if(WIN32)
  set_target_properties(host_input PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})  # beside lumo.dll
endif()
if(LUMO_HAXE)
  add_dependencies(host_input lumo_movies)
  add_test(NAME host_input COMMAND host_input ${LUMO_MOVIE_OUT}/host_input.swf)
endif()

# Destruction from inside the player's own callbacks, from a C host built the same way, on the external
# movie (tests/movies/external_host).
add_executable(host_destroy ${CMAKE_CURRENT_SOURCE_DIR}/host_destroy.c)
target_include_directories(host_destroy PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(host_destroy PRIVATE lumo)
set_target_properties(host_destroy PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(host_destroy PRIVATE -Wall -Wextra -pedantic -Werror)
if(WIN32)
  set_target_properties(host_destroy PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})  # beside lumo.dll
endif()
if(LUMO_HAXE)
  add_dependencies(host_destroy lumo_movies)
  add_test(NAME host_destroy COMMAND host_destroy ${LUMO_MOVIE_OUT}/external_host.swf)
endif()
