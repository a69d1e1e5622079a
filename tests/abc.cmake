# abc_sweep (not built by default) loads every ABC block of the movies under the directories it is given
# and lists the refused ones:  cmake --build <dir> --target abc_sweep && <dir>/tests/abc_sweep DIR...
add_executable(abc_sweep EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/sweep/abc_sweep.cpp)
target_link_libraries(abc_sweep PRIVATE lumo_testtools)
