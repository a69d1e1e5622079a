# The churn movies (follows movies.cmake by name): make_churn_movies writes Haxe programs that churn the
# collector with mixed containers and with names made at run time on prototypes and other holders, and the
# sums that its own model of them expects; haxe compiles them at build time into
# <build>/tests/churn/<movie>.swf. Each movie runs through lumo-play plain and under the heap checker, and
# with an eighth of its rounds (<movie>_stress) under the stress mode; one program a frame. A report of the
# checker fails the run.
set(LUMO_CHURN_MOVIES churn_vectors churn_mixed churn_many churn_names)
# The heap checker runs around every this-many minor collections (spaced further on large heaps). The
# names' tables can go wrong between two collections: their checker runs around every collection, on the
# variant of an eighth of the rounds.
set(LUMO_CHURN_CHECK_INTERVAL 32)
set(LUMO_CHURN_CHECK_INTERVAL_churn_names 1)
set(LUMO_CHURN_CHECK_VARIANT_churn_names _stress)
if(LUMO_HAXE AND TARGET lumo-play)
  set(LUMO_CHURN_OUT ${CMAKE_CURRENT_BINARY_DIR}/churn)
  lumo_generated_movies(make_churn_movies ${LUMO_CHURN_OUT} _stress lumo_churn_movies ${LUMO_CHURN_MOVIES})
  foreach(movie ${LUMO_CHURN_MOVIES})
    set(check -DPLAYER=$<TARGET_FILE:lumo-play> "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/movie_trace_check.cmake)
    set(interval ${LUMO_CHURN_CHECK_INTERVAL})
    if(DEFINED LUMO_CHURN_CHECK_INTERVAL_${movie})
      set(interval ${LUMO_CHURN_CHECK_INTERVAL_${movie}})
    endif()
    set(checked ${movie}${LUMO_CHURN_CHECK_VARIANT_${movie}})
    add_test(NAME movie_${movie} COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_CHURN_OUT}/${movie}.swf
      -DEXPECTED=${LUMO_CHURN_OUT}/${movie}/expected.txt "-DARGS=--frames|8" ${check})
    add_test(NAME movie_${movie}_under_gc_check COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_CHURN_OUT}/${checked}.swf
      -DEXPECTED=${LUMO_CHURN_OUT}/${checked}/expected.txt "-DARGS=--frames|8|--gc-check|${interval}" ${check})
    add_test(NAME movie_${movie}_under_gc_stress COMMAND ${CMAKE_COMMAND} -DMOVIE=${LUMO_CHURN_OUT}/${movie}_stress.swf
      -DEXPECTED=${LUMO_CHURN_OUT}/${movie}_stress/expected.txt "-DARGS=--frames|8|--gc-stress" ${check})
    set_tests_properties(movie_${movie} movie_${movie}_under_gc_check movie_${movie}_under_gc_stress
      PROPERTIES TIMEOUT 300)
  endforeach()
endif()
