# ABC block fuzzing. fuzz_abc_replay runs every seed of tests/fuzz/corpus/abc through the harness entry
# point (a ctest test, so the seeds run under ASan and UBSan in the sanitizer build). With clang and
# -DLUMO_FUZZ=ON, fuzz_abc is the libFuzzer binary, with the loader, the verifier and the opcode table
# compiled in with coverage, e.g.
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
  set(LUMO_ABC_FUZZ_LIBRARY_SOURCES ${PROJECT_SOURCE_DIR}/src/flash/as3vm_abc_decode.cpp
    ${PROJECT_SOURCE_DIR}/src/flash/as3vm_verify.cpp ${PROJECT_SOURCE_DIR}/src/flash/as3vm_opcodes.cpp)
  add_executable(fuzz_abc ${LUMO_ABC_FUZZ_SOURCE} ${LUMO_ABC_FUZZ_LIBRARY_SOURCES})
  set_source_files_properties(${LUMO_ABC_FUZZ_LIBRARY_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-fno-exceptions;-fno-rtti" COMPILE_DEFINITIONS LUMO_BUILDING_LIBRARY=1)
  target_compile_options(fuzz_abc PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(fuzz_abc PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_abc PRIVATE lumo_testtools)
endif()
