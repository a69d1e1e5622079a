# The fast-path movies (follows movies.cmake by name): make_fastpath_movies writes Haxe programs made at
# random that drive the interpreter's fast paths (sites meeting many classes, typed Vector elements, calls
# run in place, closures, static calls through their class, object literals, fields of class instances),
# and the sums that its own model of them expects; haxe compiles them at build time into
# <build>/tests/fastpath/<movie>.swf. Each movie runs through lumo-play plain and under the heap checker,
# and with an eighth of its rounds (<movie>_stress) under the stress mode; one program a frame. The value
# stack is large enough for the calls' recursion to go past the frames one loop runs in place.
set(LUMO_FASTPATH_MOVIES fastpath_sites fastpath_vectors fastpath_calls fastpath_closures fastpath_statics
  fastpath_literals fastpath_fields)
set(LUMO_FASTPATH_CHECK_INTERVAL 32)
set(LUMO_FASTPATH_ARGS "--frames|8|--value-stack|1048576")
if(LUMO_HAXE AND TARGET lumo-play)
  add_executable(make_fastpath_movies ${CMAKE_CURRENT_SOURCE_DIR}/make_fastpath_movies.cpp)
  target_compile_options(make_fastpath_movies PRIVATE -Wall -Wextra)
  set(LUMO_FASTPATH_OUT ${CMAKE_CURRENT_BINARY_DIR}/fastpath)
  set(LUMO_FASTPATH_FILES)
  foreach(movie ${LUMO_FASTPATH_MOVIES})
    set(sources)
    foreach(variant ${movie} ${movie}_stress)
      list(APPEND sources ${LUMO_FASTPATH_OUT}/${variant}/Main.hx ${LUMO_FASTPATH_OUT}/${variant}/Out.hx
        ${LUMO_FASTPATH_OUT}/${variant}/expected.txt)
    endforeach()
    add_custom_command(OUTPUT ${sources}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_FASTPATH_OUT}/${movie} ${LUMO_FASTPATH_OUT}/${movie}_stress
      COMMAND make_fastpath_movies ${LUMO_FASTPATH_OUT} ${movie}
      DEPENDS make_fastpath_movies COMMENT "make_fastpath_movies: ${movie}" VERBATIM)
    foreach(variant ${movie} ${movie}_stress)
      set(dir ${LUMO_FASTPATH_OUT}/${variant})
      add_custom_command(OUTPUT ${LUMO_FASTPATH_OUT}/${variant}.swf
        COMMAND ${LUMO_HAXE} -cp ${dir} -cp ${LUMO_MOVIE_SOURCES}/boot -main Main -swf ${LUMO_FASTPATH_OUT}/${variant}.swf
          -swf-version 10 -D native-trace -D swf-script-timeout=60
        DEPENDS ${dir}/Main.hx ${dir}/Out.hx ${LUMO_MOVIE_BOOT} WORKING_DIRECTORY ${dir}
        COMMENT "haxe: ${variant}.swf" VERBATIM)
      list(APPEND LUMO_FASTPATH_FILES ${LUMO_FASTPATH_OUT}/${variant}.swf)
    endforeach()

    set(check -DPLAYER=$<TARGET_FILE:lumo-play> -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
    add_test(NAME movie_${movie} COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_FASTPATH_OUT}/${movie}.swf
      -DEXPECTED=${LUMO_FASTPATH_OUT}/${movie}/expected.txt "-DARGS=${LUMO_FASTPATH_ARGS}" ${check})
    add_test(NAME movie_${movie}_under_gc_check COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_FASTPATH_OUT}/${movie}.swf
      -DEXPECTED=${LUMO_FASTPATH_OUT}/${movie}/expected.txt
      "-DARGS=${LUMO_FASTPATH_ARGS}|--gc-check|${LUMO_FASTPATH_CHECK_INTERVAL}" ${check})
    add_test(NAME movie_${movie}_under_gc_stress COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_FASTPATH_OUT}/${movie}_stress.swf
      -DEXPECTED=${LUMO_FASTPATH_OUT}/${movie}_stress/expected.txt "-DARGS=${LUMO_FASTPATH_ARGS}|--gc-stress" ${check})
    set_tests_properties(movie_${movie} movie_${movie}_under_gc_check movie_${movie}_under_gc_stress
      PROPERTIES TIMEOUT 300)
  endforeach()
  add_custom_target(lumo_fastpath_movies ALL DEPENDS ${LUMO_FASTPATH_FILES})
endif()
