# Triangulation areas against Debian's earcut (python3-mapbox-earcut, a test-only dependency): the dump
# program triangulates random polygons with and without holes and the script triangulates the same rings
# with earcut. Registered only when the system Python can import the binding.
add_executable(triangulate_oracle_dump ${CMAKE_CURRENT_SOURCE_DIR}/oracle/triangulate_dump.cpp)
target_link_libraries(triangulate_oracle_dump PRIVATE lumo_testtools)
execute_process(COMMAND /usr/bin/python3 -c "import mapbox_earcut, numpy" RESULT_VARIABLE LUMO_EARCUT_MISSING
                OUTPUT_QUIET ERROR_QUIET)
if(LUMO_EARCUT_MISSING EQUAL 0)
  add_test(NAME triangulate_areas_match_earcut
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/oracle/earcut_areas.py
                   $<TARGET_FILE:triangulate_oracle_dump>)
else()
  message(STATUS "python3-mapbox-earcut not found: the earcut comparison is not registered")
endif()
