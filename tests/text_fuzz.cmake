# Fuzzing of the text engine's outside input: HTML text and TrueType files. fuzz_text_replay runs every
# seed of tests/fuzz/corpus/text through the harness (a ctest test, so the seeds run under ASan and UBSan
# in the sanitizer build). With clang and -DLUMO_FUZZ=ON, fuzz_text is the libFuzzer binary, the font and
# text sources compiled into it with coverage, e.g.
#   build/<dir>/tests/fuzz_text -max_len=4096 tests/fuzz/corpus/text
# tests/fuzz/make_text_seeds.py writes the seeds again.
set(LUMO_TEXT_FUZZ_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_text.cpp)
set(LUMO_TEXT_FUZZ_LIBRARY_SOURCES
  ${PROJECT_SOURCE_DIR}/src/flash/lumo_truetype.cpp ${PROJECT_SOURCE_DIR}/src/flash/lumo_font_provider.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/swf_fontcache.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_draw_text_layout.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/swf_draw_text_html.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_draw_text_metrics.cpp)

add_executable(fuzz_text_replay ${LUMO_TEXT_FUZZ_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_inflate_main.cpp)
target_link_libraries(fuzz_text_replay PRIVATE lumo_testtools)
add_test(NAME fuzz_text_replay COMMAND fuzz_text_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/text)
set_tests_properties(fuzz_text_replay PROPERTIES TIMEOUT 300)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_text ${LUMO_TEXT_FUZZ_SOURCE} ${LUMO_TEXT_FUZZ_LIBRARY_SOURCES})
  set_source_files_properties(${LUMO_TEXT_FUZZ_LIBRARY_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-fno-exceptions;-fno-rtti" COMPILE_DEFINITIONS LUMO_BUILDING_LIBRARY=1)
  target_compile_options(fuzz_text PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz_text PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_text PRIVATE lumo_testtools)
endif()
