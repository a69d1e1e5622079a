# Collector fuzzing. fuzz_gc_replay runs each seed of tests/fuzz/corpus/gc through the harness entry point
# (a ctest test each, so the seeds run under ASan and UBSan in the sanitizer build). With clang and
# -DLUMO_FUZZ=ON, fuzz_gc is the libFuzzer binary over the whole library compiled with coverage (the
# objects of fuzz_player.cmake), e.g.
#   build/<dir>/tests/fuzz_gc -max_len=4096 -rss_limit_mb=2048 CORPUS tests/fuzz/corpus/gc
# gc_fuzz_seeds (not built by default) writes the generated seeds again (the others there are inputs the
# fuzzer found, kept):
#   build/<dir>/tests/gc_fuzz_seeds tests/fuzz/corpus/gc
set(LUMO_GC_FUZZ_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_gc.cpp)

add_executable(fuzz_gc_replay ${LUMO_GC_FUZZ_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_inflate_main.cpp)
target_link_libraries(fuzz_gc_replay PRIVATE lumo_testtools)
target_compile_options(fuzz_gc_replay PRIVATE -Wall -Wextra)
target_compile_definitions(fuzz_gc_replay PRIVATE LUMO_FUZZ_REPLAY=1)
# A test for each seed: the longest take a few seconds under the sanitizers, and they run side by side.
file(GLOB LUMO_GC_FUZZ_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/gc/*)
foreach(seed ${LUMO_GC_FUZZ_SEEDS})
  get_filename_component(name ${seed} NAME)
  add_test(NAME fuzz_gc_replay_${name} COMMAND fuzz_gc_replay ${seed})
  set_tests_properties(fuzz_gc_replay_${name} PROPERTIES TIMEOUT 300)
endforeach()

add_executable(gc_fuzz_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/gc_seeds.cpp)

if(LUMO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # lumo_fuzz_objects is defined by fuzz_player.cmake. The heap checker, which this harness runs every few
  # operations and the others never, is compiled there without coverage (gc_coverage_ignore.txt says why).
  target_compile_options(lumo_fuzz_objects PRIVATE
    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/gc_coverage_ignore.txt)
  add_executable(fuzz_gc ${LUMO_GC_FUZZ_SOURCE} $<TARGET_OBJECTS:lumo_fuzz_objects>)
  # The harness itself goes without coverage and without the checks of undefined behaviour: its model's
  # comparisons would only slow the fuzzer down. AddressSanitizer stays: the model reads the VM's memory.
  target_compile_options(fuzz_gc PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(fuzz_gc PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_gc PRIVATE lumo_testtools ZLIB::ZLIB Threads::Threads)
endif()
