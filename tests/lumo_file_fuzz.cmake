# Converted-file reader fuzzing. fuzz_lumo_file_replay runs every seed of tests/fuzz/corpus/lumo_file
# through the harness (a ctest test, so the seeds run under ASan and UBSan in the sanitizer build). With
# clang and -DLUMO_FUZZ=ON, fuzz_lumo_file is the libFuzzer binary: the reader, the creation path and the
# code that plays the records (the sound starts included) are compiled into it with coverage, e.g.
#   build/<dir>/tests/fuzz_lumo_file -max_len=65536 tests/fuzz/corpus/lumo_file
# lumo_file_seeds (not built by default) regenerates the seeds:
#   build/<dir>/tests/lumo_file_seeds tests/fuzz/corpus/lumo_file
set(LUMO_FILE_FUZZ_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_lumo_file.cpp)
set(LUMO_FILE_FUZZ_LIBRARY_SOURCES
  ${PROJECT_SOURCE_DIR}/src/flash/lumo_file_reader.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_converted.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/swf_player.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_playhead.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/swf_play.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_display.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/lumo_sound_decode.cpp)

add_executable(fuzz_lumo_file_replay ${LUMO_FILE_FUZZ_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_inflate_main.cpp)
target_link_libraries(fuzz_lumo_file_replay PRIVATE lumo_static)
add_test(NAME fuzz_lumo_file_replay COMMAND fuzz_lumo_file_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/lumo_file)
set_tests_properties(fuzz_lumo_file_replay PROPERTIES TIMEOUT 300)

add_executable(lumo_file_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lumo_file_seeds.cpp)
target_link_libraries(lumo_file_seeds PRIVATE lumo_testtools)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_lumo_file ${LUMO_FILE_FUZZ_SOURCE} ${LUMO_FILE_FUZZ_LIBRARY_SOURCES})
  set_source_files_properties(${LUMO_FILE_FUZZ_LIBRARY_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-fno-exceptions;-fno-rtti" COMPILE_DEFINITIONS LUMO_BUILDING_LIBRARY=1)
  target_compile_options(fuzz_lumo_file PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz_lumo_file PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_lumo_file PRIVATE lumo_static)
endif()
