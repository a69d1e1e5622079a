# Fuzz harnesses of the inflate decoder, the SWF stream readers, the sound decoders with the mixer and the
# tessellation of outlines. Every harness gets a replay program that runs each seed of
# tests/fuzz/corpus/<harness>/ through its entry point, registered as a test (so the seeds run under ASan and
# UBSan in the sanitizer build). With clang and -DLUMO_FUZZ=ON a libFuzzer binary is built as well, its
# sources compiled in with the fuzzer's coverage instrumentation.
find_package(ZLIB REQUIRED)
list(GET ZLIB_INCLUDE_DIRS 0 LUMO_FUZZ_ZLIB_DIR)
set(LUMO_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(LUMO_FUZZ_SOURCES_inflate ${PROJECT_SOURCE_DIR}/src/flash/zlib.cpp)
set(LUMO_FUZZ_SOURCES_swf_stream ${PROJECT_SOURCE_DIR}/src/flash/zlib.cpp ${PROJECT_SOURCE_DIR}/src/flash/swf_stream.cpp)
set(LUMO_FUZZ_SOURCES_sound ${PROJECT_SOURCE_DIR}/src/flash/lumo_sound.cpp ${PROJECT_SOURCE_DIR}/src/flash/lumo_sound_mix.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/lumo_sound_decode.cpp)

set(LUMO_FUZZ_SOURCES_outline ${PROJECT_SOURCE_DIR}/src/flash/swf_polygonalize.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/triangulate_ears.cpp ${PROJECT_SOURCE_DIR}/src/flash/gr_strokepath.cpp
  ${PROJECT_SOURCE_DIR}/src/flash/gr_fringe_boundary.cpp ${PROJECT_SOURCE_DIR}/src/flash/gr_loop_crossings.cpp)

foreach(harness inflate swf_stream sound outline)
  set(replay fuzz_${harness}_replay)
  add_executable(${replay} ${LUMO_FUZZ_DIR}/fuzz_${harness}.cpp ${LUMO_FUZZ_DIR}/replay_inflate_main.cpp)
  target_link_libraries(${replay} PRIVATE lumo_testtools ZLIB::ZLIB)
  target_compile_definitions(${replay} PRIVATE LUMO_SYSTEM_ZLIB_H="${LUMO_FUZZ_ZLIB_DIR}/zlib.h")
  target_compile_options(${replay} PRIVATE -Wall -Wextra)
  add_test(NAME ${replay} COMMAND ${replay} ${LUMO_FUZZ_DIR}/corpus/${harness})
  set_tests_properties(${replay} PROPERTIES TIMEOUT 300)

  if(LUMO_FUZZ)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(fuzzer fuzz_${harness})
      add_executable(${fuzzer} ${LUMO_FUZZ_DIR}/fuzz_${harness}.cpp ${LUMO_FUZZ_SOURCES_${harness}})
      set_source_files_properties(${LUMO_FUZZ_SOURCES_${harness}} PROPERTIES
        COMPILE_OPTIONS "-fno-exceptions;-fno-rtti" COMPILE_DEFINITIONS LUMO_BUILDING_LIBRARY=1)
      target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
      target_compile_options(${fuzzer} PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
      target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${fuzzer} PRIVATE lumo_testtools ZLIB::ZLIB)
      target_compile_definitions(${fuzzer} PRIVATE LUMO_SYSTEM_ZLIB_H="${LUMO_FUZZ_ZLIB_DIR}/zlib.h")
    else()
      message(STATUS "fuzz_${harness}: libFuzzer needs clang; only the replay test is built")
    endif()
  endif()
endforeach()
