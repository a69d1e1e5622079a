# Runs lumo-play with ARGS (a ;-list) and checks its exit code (RC) and that standard output is empty
# (the movies here trace nothing; with ALLOW_TRACE set, movies whose scripts trace may print there).
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PLAYER} ${arguments} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL RC)
  message(FATAL_ERROR "lumo-play ${ARGS}: exit code ${rc}, expected ${RC}\n${err}")
endif()
if(NOT ALLOW_TRACE AND NOT out STREQUAL "")
  message(FATAL_ERROR "lumo-play ${ARGS}: unexpected standard output:\n${out}")
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  message(FATAL_ERROR "lumo-play ${ARGS}: standard error does not match '${STDERR_MATCH}':\n${err}")
endif()
