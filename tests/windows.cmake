# The Windows build's own checks under wine64 (the Win32 back end of the kernel table has its suite,
# test_kernel_win32):
# - a C host linking the import library and include/lumo.h alone starts and shuts the DLL down;
# - sound end to end through the system's APIs: Wine's winmm and dsound play into ALSA, whose default PCM
#   (ALSA_CONFIG_PATH, in a file the check writes) is the "file" plugin over a null sink of 16-bit
#   stereo at 44.1 kHz that plays in real time (tests/tools/alsa_paced_sink.c, built by the Linux
#   build); the movie of a PCM, an ADPCM and an MP3 sound played through WaveOut and through DirectSound
#   must give the samples of the Linux build's lumo-play --wav for the same frames;
# - a numbered tone through each driver into the same sink, heard once and whole, also after a mixer stall
#   (below).
if(NOT WIN32)
  return()
endif()
add_executable(windows_host ${CMAKE_CURRENT_SOURCE_DIR}/windows_host.c)
target_include_directories(windows_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(windows_host PRIVATE lumo)
set_target_properties(windows_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})  # beside lumo.dll
target_compile_options(windows_host PRIVATE -Wall -Wextra -Werror)
add_test(NAME windows_dll_starts_and_shuts_down COMMAND windows_host startup)
# Wine's winmm opens ALSA's default PCM: here a null one, since the machine may have no sound card.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/alsa_null.conf "pcm.!default {\n  type null\n}\n")
set_tests_properties(windows_dll_starts_and_shuts_down PROPERTIES
  ENVIRONMENT ALSA_CONFIG_PATH=${CMAKE_CURRENT_BINARY_DIR}/alsa_null.conf)
# Players that start at once with a driver that cannot open (tests/test_sound_start.cpp): Wine's winmm and
# dsound find no output when ALSA's default PCM names a card that does not exist.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/alsa_no_card.conf
  "pcm.!default {\n  type hw\n  card 99\n}\nctl.!default {\n  type hw\n  card 99\n}\n")
if(TARGET test_sound_start)
  set_tests_properties(test_sound_start PROPERTIES
    ENVIRONMENT ALSA_CONFIG_PATH=${CMAKE_CURRENT_BINARY_DIR}/alsa_no_card.conf)
endif()
# LumoPlayerCreateFromFileAndPlay takes its path in the ANSI code page, as the header says.
add_test(NAME windows_file_names_are_in_the_ansi_code_page COMMAND windows_host file-names .)
set_tests_properties(windows_file_names_are_in_the_ansi_code_page PROPERTIES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

if(TARGET test_mp3_acm)
  add_dependencies(test_mp3_acm lumo_mp3 lumo_sound_fixtures)
  target_compile_definitions(test_mp3_acm PRIVATE LUMO_SOUND_FIXTURES="${LUMO_SOUND_FIXTURES}"
    LUMO_MP3_MODULE_DIR="${PROJECT_BINARY_DIR}")
endif()

set(LUMO_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build/release CACHE PATH
  "The Linux build whose lumo-play --wav the Windows build's sound is compared with, and which has the ALSA sink")
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_dependencies(windows_host lumo_mp3 lumo_sound_movies)
add_test(NAME windows_sound_matches_linux
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/windows_sound_check.py
    ${PROJECT_SOURCE_DIR}/scripts/wine-run ${PROJECT_BINARY_DIR}/wine $<TARGET_FILE:windows_host>
    ${LUMO_SOUND_MOVIES}/sound_sequence.swf 30 ${PROJECT_BINARY_DIR} ${LUMO_LINUX_BUILD}/host/lumo-play
    ${LUMO_LINUX_BUILD}/tests/libasound_module_pcm_lumo_paced.so ${CMAKE_CURRENT_BINARY_DIR}/windows_sound)
set_tests_properties(windows_sound_matches_linux PROPERTIES TIMEOUT 300)

# A 1 s tone started on frame 1, each of its frames numbered (windows_host tone), through each driver into
# the same paced ALSA sink, at the default latency: heard once and whole, every frame once and in order, in
# 20 runs each; and with a 150 ms stall of the mixer thread (a slow decode), silence at worst, never old
# audio nor a frame missing. Each runs alone: real-time output beside a full suite of other programs under
# wine64 measures the machine's load, not the driver.
foreach(driver waveout directsound)
  foreach(stall 0 150)
    if(stall EQUAL 0)
      set(runs 20)
      set(name windows_tone_${driver}_heard_whole_in_20_runs)
    else()
      set(runs 5)
      set(name windows_tone_${driver}_after_a_mixer_stall)
    endif()
    add_test(NAME ${name}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/windows_tone_check.py
        ${PROJECT_SOURCE_DIR}/scripts/wine-run ${PROJECT_BINARY_DIR}/wine $<TARGET_FILE:windows_host>
        ${LUMO_LINUX_BUILD}/tests/libasound_module_pcm_lumo_paced.so ${CMAKE_CURRENT_BINARY_DIR}/windows_tone
        ${driver} ${runs} ${stall})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
  endforeach()
endforeach()
