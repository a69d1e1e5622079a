# lumo-play --wav on two movies whose tone starts at frame 5 (10 frames a second, so after 17,640 frames of
# output): one of PCM and one of MP3, which also shows that the decoder module is found next to the
# library. The WAV is 16-bit stereo at 44.1 kHz, and the tone's onset lies within one block (352 frames)
# after the frame's time plus the least the output keeps queued at the default settings (2,152 frames: the
# 250 ms buffer of 11,040 frames less the refill threshold of 8,888).
# Then the sound movie (tests/tools/sound_movie.h, its tones from frame 1 on) through each driver at buffer
# times from 16 ms up, each tone's onset, length, pitch and joins checked by sound_suite_check.py.
add_executable(lumo-make-sound-movie ${CMAKE_CURRENT_SOURCE_DIR}/make_sound_movie.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/swf_writer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/sound_movie.cpp)
target_include_directories(lumo-make-sound-movie PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(lumo-make-sound-movie PRIVATE z)
set(LUMO_SOUND_MOVIES ${CMAKE_CURRENT_BINARY_DIR}/sound_movies)
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/tone_pcm.swf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/tone_pcm.swf
  DEPENDS lumo-make-sound-movie)
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/tone_mp3.swf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/tone_mp3.swf --mp3 ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3 44100 1105
  DEPENDS lumo-make-sound-movie ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3)
# The three sounds one after another, for the comparison of the Windows build's output (windows.cmake).
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/sound_sequence.swf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/sound_sequence.swf --sequence
    ${LUMO_SOUND_FIXTURES}/adpcm_4_2.bin 5596 ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3 44100
  DEPENDS lumo-make-sound-movie ${LUMO_SOUND_FIXTURES}/adpcm_4_2.bin ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3)
# The sound movie's MP3: 0.3 s of 990 Hz made by lame, 1,105 frames of start-up before it.
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/sound_suite.swf ${LUMO_SOUND_MOVIES}/sound_suite.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/sound_suite.swf
    --suite ${LUMO_SOUND_FIXTURES}/tone_990_44100_2.mp3 13230 1105 990
  DEPENDS lumo-make-sound-movie ${LUMO_SOUND_FIXTURES}/tone_990_44100_2.mp3)
# The PCM tone at 1/256 frame a second, from frame 2 on.
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/tone_slow.swf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/tone_slow.swf --slow
  DEPENDS lumo-make-sound-movie)
add_custom_target(lumo_sound_movies ALL DEPENDS ${LUMO_SOUND_MOVIES}/tone_pcm.swf ${LUMO_SOUND_MOVIES}/tone_mp3.swf
  ${LUMO_SOUND_MOVIES}/sound_sequence.swf ${LUMO_SOUND_MOVIES}/sound_suite.swf ${LUMO_SOUND_MOVIES}/tone_slow.swf)
if(TARGET lumo-play)
  foreach(kind pcm mp3)
    add_test(NAME lumo_play_wav_${kind}_tone_onset
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lumo_play_wav_check.py $<TARGET_FILE:lumo-play>
        ${LUMO_SOUND_MOVIES}/tone_${kind}.swf ${CMAKE_CURRENT_BINARY_DIR}/lumo_play_${kind}.wav 10 19792 352)
  endforeach()
  # A movie slower than one frame a second is captured at 1 s of sound a frame: the tone of frame 2 starts
  # after one second, and three frames take seconds, not the minutes of their 256 s periods.
  add_test(NAME lumo_play_wav_slow_movie_tone_onset
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lumo_play_wav_check.py $<TARGET_FILE:lumo-play>
      ${LUMO_SOUND_MOVIES}/tone_slow.swf ${CMAKE_CURRENT_BINARY_DIR}/lumo_play_slow.wav 3 46252 352)
  set_tests_properties(lumo_play_wav_slow_movie_tone_onset PROPERTIES TIMEOUT 60)
  foreach(driver directsound waveout)
    foreach(ms 16 20 35 100 250)
      add_test(NAME lumo_play_wav_sound_movie_${driver}_${ms}ms
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sound_suite_check.py $<TARGET_FILE:lumo-play>
          ${LUMO_SOUND_MOVIES}/sound_suite.swf ${LUMO_SOUND_MOVIES}/sound_suite.json
          ${CMAKE_CURRENT_BINARY_DIR}/lumo_play_sound_movie_${driver}_${ms}.wav ${driver} ${ms})
    endforeach()
  endforeach()
endif()
# The long loops check, outside the test runs (about a minute): lumo-play --wav on a movie of a 1 s ADPCM
# tone at 44.1 kHz in 100 loops, whose 88th loop ends where a block pass ends, and the MP3 tone in 100
# loops, each checked as the sound movie's tones are, through both drivers:
#   cmake --build build/release --target sound_loops_long_check
add_custom_command(OUTPUT ${LUMO_SOUND_MOVIES}/sound_loops_long.swf ${LUMO_SOUND_MOVIES}/sound_loops_long.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SOUND_MOVIES}
  COMMAND lumo-make-sound-movie ${LUMO_SOUND_MOVIES}/sound_loops_long.swf
    --long ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3 44100 1105 440
  DEPENDS lumo-make-sound-movie ${LUMO_SOUND_FIXTURES}/tone_44100_2.mp3)
if(TARGET lumo-play)
  add_custom_target(sound_loops_long_check
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sound_suite_check.py $<TARGET_FILE:lumo-play>
      ${LUMO_SOUND_MOVIES}/sound_loops_long.swf ${LUMO_SOUND_MOVIES}/sound_loops_long.json
      ${CMAKE_CURRENT_BINARY_DIR}/sound_loops_long_directsound.wav directsound 250
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sound_suite_check.py $<TARGET_FILE:lumo-play>
      ${LUMO_SOUND_MOVIES}/sound_loops_long.swf ${LUMO_SOUND_MOVIES}/sound_loops_long.json
      ${CMAKE_CURRENT_BINARY_DIR}/sound_loops_long_waveout.wav waveout 250
    DEPENDS lumo-play lumo_mp3 ${LUMO_SOUND_MOVIES}/sound_loops_long.swf ${LUMO_SOUND_MOVIES}/sound_loops_long.json
    USES_TERMINAL)
endif()
