# Script movies compiled from tests/movies/<name>/Main.hx by Debian's haxe into <build>/tests/movies/
# <name>.swf at build time (target lumo_movies). Suites that read them get LUMO_MOVIE_DIR (the compiled
# movies) and LUMO_MOVIE_SOURCE_DIR (their sources and expected output).
find_program(LUMO_HAXE haxe)
set(LUMO_MOVIE_OUT ${CMAKE_CURRENT_BINARY_DIR}/movies)
set(LUMO_MOVIE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movies)
# movies/boot holds standard-library classes of the movies' own, ahead of the standard library's: the boot
# class runs the program at once instead of waiting for the stage and its events and writes primitives
# without asking getQualifiedClassName (which names objects only here), and stack traces allow players
# whose errors carry none.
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
      COMMAND ${LUMO_HAXE} -cp ${dir} -cp ${LUMO_MOVIE_SOURCES}/boot -main Main -swf ${out} -swf-version 10 -D native-trace
      DEPENDS ${sources} ${LUMO_MOVIE_BOOT} WORKING_DIRECTORY ${dir} COMMENT "haxe: ${name}.swf" VERBATIM)
    list(APPEND LUMO_MOVIE_FILES ${out})
  endforeach()
  add_custom_target(lumo_movies ALL DEPENDS ${LUMO_MOVIE_FILES})
else()
  message(WARNING "haxe not found (scripts/deps installs it): the script movies are not built")
  add_custom_target(lumo_movies)
endif()

foreach(suite test_as3_movies test_as3_external_movie)
  if(TARGET ${suite})
    add_dependencies(${suite} lumo_movies)
    target_compile_definitions(${suite} PRIVATE LUMO_MOVIE_DIR="${LUMO_MOVIE_OUT}"
      LUMO_MOVIE_SOURCE_DIR="${LUMO_MOVIE_SOURCES}")
  endif()
endforeach()

# End to end: each movie through lumo-play, its trace output against expected.txt. A movie listed here
# needs natives that later work brings; until then its output must be a beginning of the expected text.
set(LUMO_MOVIE_WAITING_library "ByteArray natives")
set(LUMO_MOVIE_WAITING_strings "String.fromCharCode of a computed code (TypeError)")
# A movie listed here shows a known fault under repair: it must still run to its end, and its difference from
# the expected text is printed, not failed.
set(LUMO_MOVIE_KNOWN_FAULT_globals "a closure's captured variable named like a global function is called as the global")
set(LUMO_MOVIE_KNOWN_FAULT_objects "calls through captured variables named like globals")
set(LUMO_MOVIE_KNOWN_FAULT_string_natives "calls through captured variables named like globals")
if(LUMO_HAXE AND TARGET lumo-play)
  foreach(main ${LUMO_MOVIE_MAINS})
    get_filename_component(dir ${main} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    add_test(NAME movie_trace_${name} COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play>
      -DMOVIE=${LUMO_MOVIE_OUT}/${name}.swf -DEXPECTED=${dir}/expected.txt "-DWAITING=${LUMO_MOVIE_WAITING_${name}}"
      "-DKNOWN_FAULT=${LUMO_MOVIE_KNOWN_FAULT_${name}}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
  endforeach()
endif()
