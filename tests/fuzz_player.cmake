# Whole-movie fuzzing. fuzz_player_replay runs every seed of tests/fuzz/corpus/player through the harness
# entry point (a ctest test, so the seeds run under ASan and UBSan in the sanitizer build). With clang and
# -DLUMO_FUZZ=ON two libFuzzer binaries are built over a copy of the whole library compiled with coverage:
#   fuzz_player         the input is a movie, mutated as bytes;
#   fuzz_player_mutate  the same run behind a mutator that keeps the file's structure (tags, lengths,
#                       compression), so that mutations reach the tag decoders.
#   build/<dir>/tests/fuzz_player_mutate -max_len=65536 -rss_limit_mb=2048 CORPUS tests/fuzz/corpus/player
# player_fuzz_seeds (not built by default) regenerates the seeds:
#   build/<dir>/tests/player_fuzz_seeds tests/fuzz/corpus/player
# player_fuzz_real_movies (not built by default) copies the real movies of the conformance corpus, when it is
# there, into build/<dir>/tests/fuzz_corpus/player_real (a few of each SWF version; -DLUMO_FUZZ_REAL_PER_VERSION=0
# takes them all), a second corpus for both harnesses; they are never kept among the seeds.
set(LUMO_PLAYER_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)

add_executable(fuzz_player_replay ${LUMO_PLAYER_FUZZ_DIR}/fuzz_player.cpp ${LUMO_PLAYER_FUZZ_DIR}/replay_inflate_main.cpp)
target_link_libraries(fuzz_player_replay PRIVATE lumo_static lumo_host_backends)
target_compile_options(fuzz_player_replay PRIVATE -Wall -Wextra)
add_test(NAME fuzz_player_replay COMMAND fuzz_player_replay ${LUMO_PLAYER_FUZZ_DIR}/corpus/player)
set_tests_properties(fuzz_player_replay PROPERTIES TIMEOUT 300)

add_executable(player_fuzz_seeds EXCLUDE_FROM_ALL ${LUMO_PLAYER_FUZZ_DIR}/player_seeds.cpp)
target_link_libraries(player_fuzz_seeds PRIVATE lumo_testtools jpeg)

set(LUMO_FUZZ_REAL_PER_VERSION 6 CACHE STRING "real movies of each SWF version in the player fuzz corpus (0: all)")
add_custom_target(player_fuzz_real_movies
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/../shared/conformance
    -DDEST=${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/player_real -DPER_VERSION=${LUMO_FUZZ_REAL_PER_VERSION}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/player_fuzz_corpus.cmake
  VERBATIM)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The library again, with the fuzzer's coverage.
  add_library(lumo_fuzz_objects OBJECT ${LUMO_FLASH_SOURCES} ${LUMO_FAULT_SOURCES} ${LUMO_PLATFORM_SOURCES})
  target_compile_options(lumo_fuzz_objects PRIVATE -fno-exceptions -fno-rtti -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer ${LUMO_INTERNAL_INCLUDES})
  target_compile_options(lumo_fuzz_objects PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
  # The interpreter is one large function, and each check of undefined behaviour adds code that the optimizer
  # sees whole: with all of them the file took over six minutes, the fuzz stage's longest step. The four
  # checks that cost most there are left out for that file alone (AddressSanitizer stops what a null or wild
  # pointer would read, and the ASan build's suites run the interpreter under all of them); the integer,
  # shift, bound and float-to-integer checks stay.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/flash/as3vm_interp.cpp PROPERTIES
    COMPILE_OPTIONS "-fno-sanitize=pointer-overflow,alignment,null,object-size")
  target_compile_definitions(lumo_fuzz_objects PRIVATE LUMO_BUILDING_LIBRARY=1)
  target_include_directories(lumo_fuzz_objects PRIVATE ${PROJECT_SOURCE_DIR}/include)
  foreach(harness fuzz_player fuzz_player_mutate)
    add_executable(${harness} ${LUMO_PLAYER_FUZZ_DIR}/${harness}.cpp ${PROJECT_SOURCE_DIR}/host/backend_recording.cpp
      $<TARGET_OBJECTS:lumo_fuzz_objects>)
    target_include_directories(${harness} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/host)
    target_compile_options(${harness} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
    target_link_options(${harness} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${harness} PRIVATE ZLIB::ZLIB Threads::Threads)
  endforeach()
endif()
