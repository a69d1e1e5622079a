# JPEG decoder fuzzing. fuzz_jpeg_replay runs every seed of tests/fuzz/corpus/jpeg through the harness entry
# point (a ctest test, so the seeds run under ASan and UBSan in the sanitizer build). With clang and
# -DLUMO_FUZZ=ON, fuzz_jpeg is the libFuzzer binary: the decoder is compiled into it with coverage, e.g.
#   build/<dir>/tests/fuzz_jpeg -max_len=4096 tests/fuzz/corpus/jpeg
# jpeg_fuzz_seeds (not built by default) regenerates the seeds:
#   build/<dir>/tests/jpeg_fuzz_seeds tests/fuzz/corpus/jpeg
set(LUMO_JPEG_FUZZ_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_jpeg.cpp)

add_executable(fuzz_jpeg_replay ${LUMO_JPEG_FUZZ_SOURCE})
target_compile_definitions(fuzz_jpeg_replay PRIVATE LUMO_FUZZ_REPLAY=1)
target_link_libraries(fuzz_jpeg_replay PRIVATE lumo_static)
add_test(NAME fuzz_jpeg_replay
         COMMAND fuzz_jpeg_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/jpeg)

add_executable(jpeg_fuzz_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/jpeg_seeds.cpp)
target_include_directories(jpeg_fuzz_seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(jpeg_fuzz_seeds PRIVATE jpeg)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_jpeg ${LUMO_JPEG_FUZZ_SOURCE} ${PROJECT_SOURCE_DIR}/src/flash/swf_jpeg.cpp)
  target_compile_options(fuzz_jpeg PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz_jpeg PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_jpeg PRIVATE lumo_static)
endif()
