# The key movies (follows movies.cmake by name): make_key_movies writes Haxe programs of String keys at fixed
# sites over receivers, prototypes and sequences that change under them, and the sums that its own model of
# them expects; haxe compiles them at build time into <build>/tests/keys/<movie>.swf. Each movie runs through
# lumo-play plain, and with a sixteenth of its rounds (<movie>_small) under the stress mode and under the heap
# checker at every 16th allocation; one program a frame.
set(LUMO_KEY_MOVIES keys_objects keys_prototypes keys_sequences keys_churn)
if(LUMO_HAXE AND TARGET lumo-play)
  add_executable(make_key_movies ${CMAKE_CURRENT_SOURCE_DIR}/make_key_movies.cpp)
  target_compile_options(make_key_movies PRIVATE -Wall -Wextra)
  set(LUMO_KEYS_OUT ${CMAKE_CURRENT_BINARY_DIR}/keys)
  set(LUMO_KEYS_FILES)
  foreach(movie ${LUMO_KEY_MOVIES})
    set(sources)
    foreach(variant ${movie} ${movie}_small)
      list(APPEND sources ${LUMO_KEYS_OUT}/${variant}/Main.hx ${LUMO_KEYS_OUT}/${variant}/Out.hx
        ${LUMO_KEYS_OUT}/${variant}/expected.txt)
    endforeach()
    add_custom_command(OUTPUT ${sources}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_KEYS_OUT}/${movie} ${LUMO_KEYS_OUT}/${movie}_small
      COMMAND make_key_movies ${LUMO_KEYS_OUT} ${movie}
      DEPENDS make_key_movies COMMENT "make_key_movies: ${movie}" VERBATIM)
    foreach(variant ${movie} ${movie}_small)
      set(dir ${LUMO_KEYS_OUT}/${variant})
      add_custom_command(OUTPUT ${LUMO_KEYS_OUT}/${variant}.swf
        COMMAND ${LUMO_HAXE} -cp ${dir} -cp ${LUMO_MOVIE_SOURCES}/boot -main Main -swf ${LUMO_KEYS_OUT}/${variant}.swf
          -swf-version 10 -D native-trace -D swf-script-timeout=60
        DEPENDS ${dir}/Main.hx ${dir}/Out.hx ${LUMO_MOVIE_BOOT} WORKING_DIRECTORY ${dir}
        COMMENT "haxe: ${variant}.swf" VERBATIM)
      list(APPEND LUMO_KEYS_FILES ${LUMO_KEYS_OUT}/${variant}.swf)
    endforeach()

    set(check -DPLAYER=$<TARGET_FILE:lumo-play> -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
    add_test(NAME movie_${movie} COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_KEYS_OUT}/${movie}.swf
      -DEXPECTED=${LUMO_KEYS_OUT}/${movie}/expected.txt "-DARGS=--frames|8" ${check})
    add_test(NAME movie_${movie}_under_gc_stress COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_KEYS_OUT}/${movie}_small.swf
      -DEXPECTED=${LUMO_KEYS_OUT}/${movie}_small/expected.txt "-DARGS=--frames|8|--gc-stress" ${check})
    add_test(NAME movie_${movie}_under_gc_check COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_KEYS_OUT}/${movie}_small.swf
      -DEXPECTED=${LUMO_KEYS_OUT}/${movie}_small/expected.txt "-DARGS=--frames|8|--gc-check|alloc:16" ${check})
    set_tests_properties(movie_${movie} movie_${movie}_under_gc_stress movie_${movie}_under_gc_check
      PROPERTIES TIMEOUT 300)
  endforeach()
  add_custom_target(lumo_key_movies ALL DEPENDS ${LUMO_KEYS_FILES})
endif()
