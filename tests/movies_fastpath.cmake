# The fast-path movies (follows movies.cmake by name): make_fastpath_movies writes Haxe programs made at
# random that drive the interpreter's fast paths (sites meeting many classes, typed Vector elements, calls
# run in place, closures, static calls through their class, object literals, fields of class instances),
# and the sums that its own model of them expects; haxe compiles them at build time into
# <build>/tests/fastpath/<movie>.swf. Each movie runs through lumo-play plain and under the heap checker,
# and with an eighth of its rounds (<movie>_stress) under the stress mode; one program a frame. The value
# stack is large enough for the calls' recursion to go past the frames one loop runs in place.
set(LUMO_FASTPATH_MOVIES fastpath_sites fastpath_vectors fastpath_calls fastpath_closures fastpath_statics
  fastpath_literals fastpath_fields fastpath_branches)
set(LUMO_FASTPATH_CHECK_INTERVAL 32)
set(LUMO_FASTPATH_ARGS "--frames|8|--value-stack|1048576")
if(LUMO_HAXE AND TARGET lumo-play)
  set(LUMO_FASTPATH_OUT ${CMAKE_CURRENT_BINARY_DIR}/fastpath)
  lumo_generated_movies(make_fastpath_movies ${LUMO_FASTPATH_OUT} _stress lumo_fastpath_movies
    ${LUMO_FASTPATH_MOVIES})
  foreach(movie ${LUMO_FASTPATH_MOVIES})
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
endif()
