# The sound suites' fixtures, made at build time: SWF ADPCM streams with the samples that the reference
# script decodes them to, tones, and MP3s of the tones made with lame, as movies hold them: frames without
# an encoder's tag frame (-t), the encoder's start-up of 576 samples ahead of the tone. The MP3 suites also
# use libmpg123 as the oracle, the decoder module of mp3/, and stand-in modules that fail in one way each.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(LUMO_LAME lame REQUIRED)
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUMO_TEST_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
endif()

set(LUMO_SOUND_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/sound_fixtures)
set(LUMO_SOUND_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sound_fixtures.py)
set(lumo_sound_made "")
foreach(bits 2 3 4 5)
  foreach(channels 1 2)
    list(APPEND lumo_sound_made ${LUMO_SOUND_FIXTURES}/adpcm_${bits}_${channels}.bin
      ${LUMO_SOUND_FIXTURES}/adpcm_${bits}_${channels}.pcm)
  endforeach()
endforeach()
set(lumo_sound_tones tone_44100_2 tone_48000_2 tone_22050_1 tone_990_44100_2)
foreach(tone ${lumo_sound_tones})
  list(APPEND lumo_sound_made ${LUMO_SOUND_FIXTURES}/${tone}.wav)
endforeach()
add_custom_command(OUTPUT ${lumo_sound_made}
  COMMAND Python3::Interpreter ${LUMO_SOUND_SCRIPT} ${LUMO_SOUND_FIXTURES}
  DEPENDS ${LUMO_SOUND_SCRIPT}
  COMMENT "Writing the sound fixtures")
set(lumo_sound_mp3s "")
foreach(tone ${lumo_sound_tones})
  add_custom_command(OUTPUT ${LUMO_SOUND_FIXTURES}/${tone}.mp3
    COMMAND ${LUMO_LAME} --quiet -t -b 128 ${LUMO_SOUND_FIXTURES}/${tone}.wav ${LUMO_SOUND_FIXTURES}/${tone}.mp3
    DEPENDS ${LUMO_SOUND_FIXTURES}/${tone}.wav
    COMMENT "Encoding ${tone}.mp3")
  list(APPEND lumo_sound_mp3s ${LUMO_SOUND_FIXTURES}/${tone}.mp3)
endforeach()
add_custom_target(lumo_sound_fixtures ALL DEPENDS ${lumo_sound_made} ${lumo_sound_mp3s})

set(LUMO_MP3_STUBS ${CMAKE_CURRENT_BINARY_DIR}/mp3_stubs)
foreach(kind 1 2 3 4)
  add_library(lumo_mp3_stub_${kind} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/mp3_stub_module.cpp)
  target_include_directories(lumo_mp3_stub_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(lumo_mp3_stub_${kind} PRIVATE LUMO_STUB_KIND=${kind})
  target_compile_options(lumo_mp3_stub_${kind} PRIVATE -fvisibility=hidden)
  set_target_properties(lumo_mp3_stub_${kind} PROPERTIES OUTPUT_NAME lumo_mp3
    LIBRARY_OUTPUT_DIRECTORY ${LUMO_MP3_STUBS}/${kind})
  if(WIN32)
    set_target_properties(lumo_mp3_stub_${kind} PROPERTIES PREFIX "" OUTPUT_NAME lumo_mp3_win64)
  endif()
endforeach()

foreach(lumo_sound_test test_sound_decoders test_sound_mp3 test_sound_voices test_sound_mixer test_sound_waveout
        test_sound_directsound test_sound_movie)
  if(TARGET ${lumo_sound_test})
    add_dependencies(${lumo_sound_test} lumo_sound_fixtures)
    target_compile_definitions(${lumo_sound_test} PRIVATE LUMO_SOUND_FIXTURES="${LUMO_SOUND_FIXTURES}"
      LUMO_MP3_MODULE_DIR="${PROJECT_BINARY_DIR}" LUMO_MP3_STUBS="${LUMO_MP3_STUBS}")
  endif()
endforeach()
foreach(lumo_sound_test test_sound_decoders test_sound_mp3 test_sound_movie)
  if(TARGET ${lumo_sound_test})
    add_dependencies(${lumo_sound_test} lumo_mp3 lumo_mp3_stub_1 lumo_mp3_stub_2 lumo_mp3_stub_3 lumo_mp3_stub_4)
  endif()
endforeach()
foreach(lumo_sound_test test_sound_mp3 test_sound_movie)
  if(TARGET ${lumo_sound_test})
    target_link_libraries(${lumo_sound_test} PRIVATE PkgConfig::LUMO_TEST_MPG123)
  endif()
endforeach()
