# The heap churn movie (movies/heap_churn) once more under the collector's modes and sizes: a minor
# collection at every allocation, the heap checker around every collection and at every thousandth
# allocation, and a young heap of 64 KB; each run prints the same checksums and reports nothing. So does
# the movie of keys made at run time on prototypes and other holders (movies/prototype_keys), under stress
# and under the checker at every 16th allocation. Both movies take the longest script time limit a movie
# may set (60 s), for the sanitizer build's stress runs of them (here and in test_fault_movies). This
# fragment comes before movies.cmake, which compiles the movies.
set(LUMO_MOVIE_HAXE_ARGS_heap_churn -D swf-script-timeout=60)
set(LUMO_MOVIE_HAXE_ARGS_prototype_keys -D swf-script-timeout=60)
find_program(LUMO_HAXE haxe)
if(LUMO_HAXE AND TARGET lumo-play)
  set(LUMO_GC_MOVIE_RUNS
    "heap_churn" "gc_stress" "--gc-stress"
    "heap_churn" "gc_check" "--gc-check|1|--gc-check|alloc:1000"
    "heap_churn" "young_heap_64k" "--young-heap|65536"
    "prototype_keys" "gc_stress" "--gc-stress"
    "prototype_keys" "gc_check" "--gc-check|alloc:16")
  while(LUMO_GC_MOVIE_RUNS)
    list(POP_FRONT LUMO_GC_MOVIE_RUNS movie run args)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/movies/${movie})
    add_test(NAME movie_trace_${movie}_${run} COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play>
      -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/movies/${movie}.swf -DEXPECTED=${dir}/expected.txt "-DARGS=${args}"
      -DWORKDIR=${dir} "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)" -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
  endwhile()
endif()
