# Script movies compiled from tests/movies/<name>/Main.hx by Debian's haxe into <build>/tests/movies/
# <name>.swf at build time (target lumo_movies); LUMO_MOVIE_HAXE_ARGS_<name> and LUMO_MOVIE_DEPENDS_<name>
# (set by other fragments) add haxe arguments and inputs of a movie. Suites that read them get LUMO_MOVIE_DIR (the compiled
# movies) and LUMO_MOVIE_SOURCE_DIR (their sources and expected output).
find_program(LUMO_HAXE haxe)
set(LUMO_MOVIE_OUT ${CMAKE_CURRENT_BINARY_DIR}/movies)
set(LUMO_MOVIE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movies)
# movies/boot holds the movies' own start-up and stack-trace classes, ahead of the standard library's ones,
# which stop at start-up on this player (movies/README.md says why).
file(GLOB_RECURSE LUMO_MOVIE_BOOT CONFIGURE_DEPENDS ${LUMO_MOVIE_SOURCES}/boot/*.hx)
file(GLOB LUMO_MOVIE_MAINS CONFIGURE_DEPENDS ${LUMO_MOVIE_SOURCES}/*/Main.hx)
set(LUMO_MOVIE_FILES)
if(LUMO_HAXE)
  foreach(main ${LUMO_MOVIE_MAINS})
    get_filename_component(dir ${main} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.hx)
    set(out ${LUMO_MOVIE_OUT}/${name}.swf)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_MOVIE_OUT}
      COMMAND ${LUMO_HAXE} -cp ${dir} -cp ${LUMO_MOVIE_SOURCES}/boot ${LUMO_MOVIE_HAXE_ARGS_${name}} -main Main
        -swf ${out} -swf-version 10 -D native-trace
      DEPENDS ${sources} ${LUMO_MOVIE_BOOT} ${LUMO_MOVIE_DEPENDS_${name}} WORKING_DIRECTORY ${dir}
      COMMENT "haxe: ${name}.swf" VERBATIM)
    list(APPEND LUMO_MOVIE_FILES ${out})
  endforeach()
  add_custom_target(lumo_movies ALL DEPENDS ${LUMO_MOVIE_FILES})
else()
  message(WARNING "haxe not found (scripts/deps installs it): the script movies are not built")
  add_custom_target(lumo_movies)
endif()

foreach(suite test_as3_movies test_as3_external_movie test_player_threads test_as3_names_movie)
  if(TARGET ${suite})
    add_dependencies(${suite} lumo_movies)
    target_compile_definitions(${suite} PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}"
      LUMO_MOVIE_SOURCE_DIR="${LUMO_MOVIE_SOURCES}")
  endif()
endforeach()

# End to end: each movie through lumo-play, its trace output against expected.txt. A movie listed here
# needs natives that later work brings; until then its output must be a beginning of the expected text.
set(LUMO_MOVIE_WAITING_library "ByteArray natives")
# A movie marked with LUMO_MOVIE_KNOWN_FAULT_<name> shows a known fault under repair: it must still run to its
# end, and its difference from the expected text is printed, not failed.
if(LUMO_HAXE AND TARGET lumo-play)
  foreach(main ${LUMO_MOVIE_MAINS})
    get_filename_component(dir ${main} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    # play.args, when a movie has one, holds more lumo-play options (frames, a host input file); they are
    # read in the movie's folder.
    set(args "")
    if(EXISTS ${dir}/play.args)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/play.args)
      file(READ ${dir}/play.args args)
      string(STRIP "${args}" args)
      separate_arguments(args UNIX_COMMAND "${args}")
      string(REPLACE ";" "|" args "${args}")
    endif()
    add_test(NAME movie_trace_${name} COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play>
      -DMOVIE=${LUMO_MOVIE_OUT}/${name}.swf -DEXPECTED=${dir}/expected.txt "-DWAITING=${LUMO_MOVIE_WAITING_${name}}"
      "-DARGS=${args}" -DWORKDIR=${dir} "-DKNOWN_FAULT=${LUMO_MOVIE_KNOWN_FAULT_${name}}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
  endforeach()
endif()

# A generator of Haxe movies (tests/<generator>.cpp, built here) and the SWFs haxe compiles from what it
# writes, built with everything (target <target>): for each movie <out>/<movie> and <out>/<movie><suffix>
# (its variant of fewer rounds), each holding Main.hx, Out.hx and expected.txt, and <out>/<variant>.swf.
# The fragments of the generated movies add their tests.
function(lumo_generated_movies generator out suffix target)
  add_executable(${generator} ${CMAKE_CURRENT_SOURCE_DIR}/${generator}.cpp)
  target_compile_options(${generator} PRIVATE -Wall -Wextra)
  set(files)
  foreach(movie ${ARGN})
    set(sources)
    foreach(variant ${movie} ${movie}${suffix})
      list(APPEND sources ${out}/${variant}/Main.hx ${out}/${variant}/Out.hx ${out}/${variant}/expected.txt)
    endforeach()
    add_custom_command(OUTPUT ${sources}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${movie} ${out}/${movie}${suffix}
      COMMAND ${generator} ${out} ${movie}
      DEPENDS ${generator} COMMENT "${generator}: ${movie}" VERBATIM)
    foreach(variant ${movie} ${movie}${suffix})
      set(dir ${out}/${variant})
      add_custom_command(OUTPUT ${out}/${variant}.swf
        COMMAND ${LUMO_HAXE} -cp ${dir} -cp ${LUMO_MOVIE_SOURCES}/boot -main Main -swf ${out}/${variant}.swf
          -swf-version 10 -D native-trace -D swf-script-timeout=60
        DEPENDS ${dir}/Main.hx ${dir}/Out.hx ${LUMO_MOVIE_BOOT} WORKING_DIRECTORY ${dir}
        COMMENT "haxe: ${variant}.swf" VERBATIM)
      list(APPEND files ${out}/${variant}.swf)
    endforeach()
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${files})
endfunction()
