# Runs the case-table generator over the Unicode data and compares its output with the committed tables.
# Reports the test as skipped when the data files are not installed.
if(NOT EXISTS ${DATA}/UnicodeData.txt OR NOT EXISTS ${DATA}/DerivedAge.txt)
  message("Unicode data not found in ${DATA}: install unicode-data")
  return()
endif()
execute_process(COMMAND ${GENERATOR} ${DATA} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "src/flash/lumo_case_tables.inc differs from the generator's output ${OUTPUT}")
endif()
