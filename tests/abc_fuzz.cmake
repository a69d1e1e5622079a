# ABC block fuzzing. fuzz_abc_replay runs every seed of tests/fuzz/corpus/abc through the harness entry
# point (a ctest test, so the seeds run under ASan and UBSan in the sanitizer build). With clang and
# -DLUMO_FUZZ=ON, fuzz_abc is the libFuzzer binary over the whole library compiled with coverage (the
# objects the whole-movie harnesses use), since a block that loads is also played as a movie, e.g.
#   build/<dir>/tests/fuzz_abc -max_len=65536 tests/fuzz/corpus/abc
# abc_fuzz_seeds (not built by default) regenerates the seeds from the assembler and the haxe movies:
#   build/<dir>/tests/abc_fuzz_seeds tests/fuzz/corpus/abc build/<dir>/tests/movies
set(LUMO_ABC_FUZZ_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_abc.cpp)

add_executable(fuzz_abc_replay ${LUMO_ABC_FUZZ_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_inflate_main.cpp)
target_link_libraries(fuzz_abc_replay PRIVATE lumo_testtools)
target_compile_options(fuzz_abc_replay PRIVATE -Wall -Wextra)
add_test(NAME fuzz_abc_replay COMMAND fuzz_abc_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/abc)
set_tests_properties(fuzz_abc_replay PROPERTIES TIMEOUT 300)

add_executable(abc_fuzz_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/abc_seeds.cpp)
target_link_libraries(abc_fuzz_seeds PRIVATE lumo_testtools)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # lumo_fuzz_objects is defined by fuzz_player.cmake.
  add_executable(fuzz_abc ${LUMO_ABC_FUZZ_SOURCE} $<TARGET_OBJECTS:lumo_fuzz_objects>)
  target_compile_options(fuzz_abc PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(fuzz_abc PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_abc PRIVATE lumo_testtools ZLIB::ZLIB Threads::Threads)
endif()
