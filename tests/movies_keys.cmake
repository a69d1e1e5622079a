# The key movies (follows movies.cmake by name): make_key_movies writes Haxe programs of String keys at fixed
# sites over receivers, prototypes and sequences that change under them, and the sums that its own model of
# them expects; haxe compiles them at build time into <build>/tests/keys/<movie>.swf. Each movie runs through
# lumo-play plain, and with a sixteenth of its rounds (<movie>_small) under the stress mode and under the heap
# checker at every 16th allocation; one program a frame.
set(LUMO_KEY_MOVIES keys_objects keys_prototypes keys_sequences keys_churn)
if(LUMO_HAXE AND TARGET lumo-play)
  set(LUMO_KEYS_OUT ${CMAKE_CURRENT_BINARY_DIR}/keys)
  lumo_generated_movies(make_key_movies ${LUMO_KEYS_OUT} _small lumo_key_movies ${LUMO_KEY_MOVIES})
  foreach(movie ${LUMO_KEY_MOVIES})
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
endif()
