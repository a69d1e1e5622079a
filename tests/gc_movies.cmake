# The heap churn movie (movies/heap_churn) once more under the collector's modes and sizes: a minor
# collection at every allocation, the heap checker around every collection and at every thousandth
# allocation, and a young heap of 64 KB; each run prints the same checksums and reports nothing. The movie
# takes the longest script time limit a movie may set (60 s), for the sanitizer build's stress runs of it
# (here and in test_fault_movies). This fragment comes before movies.cmake, which compiles the movies.
set(LUMO_MOVIE_HAXE_ARGS_heap_churn -D swf-script-timeout=60)
find_program(LUMO_HAXE haxe)
if(LUMO_HAXE AND TARGET lumo-play)
  set(LUMO_HEAP_CHURN_RUNS
    "gc_stress" "--gc-stress"
    "gc_check" "--gc-check|1|--gc-check|alloc:1000"
    "young_heap_64k" "--young-heap|65536")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/movies/heap_churn)
  while(LUMO_HEAP_CHURN_RUNS)
    list(POP_FRONT LUMO_HEAP_CHURN_RUNS run args)
    add_test(NAME movie_trace_heap_churn_${run} COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play>
      -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/movies/heap_churn.swf -DEXPECTED=${dir}/expected.txt "-DARGS=${args}"
      -DWORKDIR=${dir} "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)" -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
  endwhile()
endif()
