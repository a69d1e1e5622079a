# The committed Unicode case tables against the character database: gen_case_tables writes them again
# from Debian's unicode-data files and the test compares the result with src/flash/lumo_case_tables.inc
# (skipped where the database is not installed).
add_executable(gen_case_tables ${PROJECT_SOURCE_DIR}/scripts/gen_case_tables.cpp)
add_test(NAME CaseTablesMatchTheUnicodeData
  COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:gen_case_tables> -DDATA=/usr/share/unicode
          -DEXPECTED=${PROJECT_SOURCE_DIR}/src/flash/lumo_case_tables.inc
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/lumo_case_tables.inc
          -P ${PROJECT_SOURCE_DIR}/scripts/check_case_tables.cmake)
set_tests_properties(CaseTablesMatchTheUnicodeData PROPERTIES SKIP_REGULAR_EXPRESSION "Unicode data not found")
