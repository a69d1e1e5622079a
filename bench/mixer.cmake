# The mixer benchmark runs beside libmpg123 decoding the same MP3 streams. Its sounds are made at build
# time: ADPCM streams by the tests' fixture script, MP3s of its tones by lame; the MP3 voices go through the
# decoder module of mp3/.
if(TARGET bench_mixer)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  find_program(LUMO_BENCH_LAME lame REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMO_BENCH_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  set(LUMO_BENCH_SOUNDS ${CMAKE_CURRENT_BINARY_DIR}/sounds)
  set(lumo_bench_script ${PROJECT_SOURCE_DIR}/tests/scripts/sound_fixtures.py)
  set(lumo_bench_made ${LUMO_BENCH_SOUNDS}/adpcm_4_2.bin ${LUMO_BENCH_SOUNDS}/adpcm_2_1.bin
    ${LUMO_BENCH_SOUNDS}/adpcm_5_1.bin ${LUMO_BENCH_SOUNDS}/tone_44100_2.wav ${LUMO_BENCH_SOUNDS}/tone_48000_2.wav)
  add_custom_command(OUTPUT ${lumo_bench_made}
    COMMAND Python3::Interpreter ${lumo_bench_script} ${LUMO_BENCH_SOUNDS}
    DEPENDS ${lumo_bench_script}
    COMMENT "Writing the mixer benchmark's sounds")
  set(lumo_bench_mp3s "")
  foreach(tone tone_44100_2 tone_48000_2)
    add_custom_command(OUTPUT ${LUMO_BENCH_SOUNDS}/${tone}.mp3
      COMMAND ${LUMO_BENCH_LAME} --quiet -b 128 ${LUMO_BENCH_SOUNDS}/${tone}.wav ${LUMO_BENCH_SOUNDS}/${tone}.mp3
      DEPENDS ${LUMO_BENCH_SOUNDS}/${tone}.wav)
    list(APPEND lumo_bench_mp3s ${LUMO_BENCH_SOUNDS}/${tone}.mp3)
  endforeach()
  add_custom_target(lumo_bench_sounds ALL DEPENDS ${lumo_bench_made} ${lumo_bench_mp3s})
  add_dependencies(bench_mixer lumo_bench_sounds lumo_mp3)
  target_link_libraries(bench_mixer PRIVATE PkgConfig::LUMO_BENCH_MPG123)
  target_compile_definitions(bench_mixer PRIVATE LUMO_BENCH_SOUNDS="${LUMO_BENCH_SOUNDS}"
    LUMO_MP3_MODULE_DIR="${PROJECT_BINARY_DIR}")
endif()
