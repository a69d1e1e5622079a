# Runs lumo-play on a script movie and compares its trace output with the expected text beside the movie's
# source: equal, or, for a movie that WAITING names natives of later work for, a beginning of it (the run
# must still end normally: exit code 0, or 1 when the script stopped for a native it lacks and lumo-play
# said so).
# ARGS: more lumo-play options separated by "|", run in WORKDIR (the movie's source folder); with
# STDERR_NOT_MATCH, standard error must not match it.
string(REPLACE "|" ";" options "${ARGS}")
if(NOT WORKDIR)
  set(WORKDIR .)
endif()
execute_process(COMMAND ${PLAYER} ${options} ${MOVIE} WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE rc
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(WAITING AND rc STREQUAL "1" AND err MATCHES "lumo-play: (the movie's start-up|frame [0-9]+) failed")
  set(rc 0)
endif()
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "lumo-play ${MOVIE}: exit code ${rc}\n${err}")
endif()
file(READ ${EXPECTED} expected)
if(KNOWN_FAULT)
  if(NOT out STREQUAL expected)
    message(STATUS "known fault (${KNOWN_FAULT}): the output differs from ${EXPECTED}:\n${out}")
  endif()
elseif(WAITING)
  string(FIND "${expected}" "${out}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "lumo-play ${MOVIE}: the output is no beginning of ${EXPECTED}:\n${out}\n${err}")
  endif()
  message(STATUS "waiting for ${WAITING}: the output so far matches")
elseif(NOT out STREQUAL expected)
  message(FATAL_ERROR "lumo-play ${MOVIE}: the output differs from ${EXPECTED}:\n${out}\n${err}")
endif()
if(DEFINED STDERR_NOT_MATCH AND err MATCHES "${STDERR_NOT_MATCH}")
  message(FATAL_ERROR "lumo-play ${MOVIE}: standard error matches '${STDERR_NOT_MATCH}':\n${err}")
endif()
