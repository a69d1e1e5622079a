# The lumo-play host on the demo movie, on broken and missing files, on bad arguments and on a few movies
# of the conformance corpus (when it is there): exit 0 for a movie created and played, 1 otherwise (a
# movie whose start-up fails among them), and nothing but trace output on standard output.
set(LUMO_PLAY_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lumo_play_check.cmake)
function(lumo_play_test name rc args)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DPLAYER=$<TARGET_FILE:lumo-play> "-DARGS=${args}" -DRC=${rc}
    ${ARGN} -P ${LUMO_PLAY_CHECK})
endfunction()

set(LUMO_DEMO_MOVIE ${PROJECT_BINARY_DIR}/host/demo.swf)
# The demo movie runs clean: its script starts, its text and filter draw, and nothing is reported.
lumo_play_test(lumo_play_demo_movie 0 "--frames 30 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 30: main timeline frame 6/24 playing.*-: TextField at 12,8 filters 1"
  "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)")
# --png saves the last frame at the stage size or the --size given, or every frame through a pattern.
lumo_play_test(lumo_play_png_of_the_last_frame 0 "--frames 3 --png ${PROJECT_BINARY_DIR}/lumo_play_demo.png ${LUMO_DEMO_MOVIE}"
  -DPNG_FILE=${PROJECT_BINARY_DIR}/lumo_play_demo.png -DPNG_SIZE=320x240 "-DSTDERR_MATCH=wrote .*lumo_play_demo.png .320x240.")
lumo_play_test(lumo_play_png_at_a_size 0 "--size 100x50 --png ${PROJECT_BINARY_DIR}/lumo_play_small.png ${LUMO_DEMO_MOVIE}"
  -DPNG_FILE=${PROJECT_BINARY_DIR}/lumo_play_small.png -DPNG_SIZE=100x50)
lumo_play_test(lumo_play_png_of_every_frame 0 "--frames 3 --png ${PROJECT_BINARY_DIR}/lumo_play_frame-%03d.png ${LUMO_DEMO_MOVIE}"
  -DPNG_FILE=${PROJECT_BINARY_DIR}/lumo_play_frame-003.png "-DSTDERR_MATCH=wrote .*frame-001.png.*wrote .*frame-002.png.*wrote .*frame-003.png")
lumo_play_test(lumo_play_png_pattern_with_other_directives 1 "--png out-%s.png ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=at most one %d")
lumo_play_test(lumo_play_png_unwritable 1 "--png /nonexistent-directory/out.png ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=cannot write /nonexistent-directory/out.png")
lumo_play_test(lumo_play_bad_size 1 "--size 0x40 ${LUMO_DEMO_MOVIE}" "-DSTDERR_MATCH=--size needs")
lumo_play_test(lumo_play_missing_movie 1 "${PROJECT_BINARY_DIR}/no_such_movie.swf")
lumo_play_test(lumo_play_not_a_movie 1 "${CMAKE_CURRENT_SOURCE_DIR}/lumo_play.cmake"
  "-DSTDERR_MATCH=incorrect header")
lumo_play_test(lumo_play_bad_frame_count 1 "--frames -3 ${LUMO_DEMO_MOVIE}")
lumo_play_test(lumo_play_no_movie 1 "--frames 2")
# The collector's sizes and modes: the demo movie plays the same under stress and the heap checker, with a
# large young heap and value stack; a size that is no number is refused.
lumo_play_test(lumo_play_gc_sizes_and_modes 0
  "--frames 30 --young-heap 4194304 --value-stack 1048576 --root-stack 16384 --gc-stress --gc-check 4 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 30: main timeline frame 6/24 playing.*-: TextField at 12,8 filters 1"
  "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)")
lumo_play_test(lumo_play_gc_check_at_allocations 0 "--frames 10 --gc-check alloc:50 --gc-check 1 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 10: main timeline frame" "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)")
lumo_play_test(lumo_play_bad_gc_check 1 "--gc-check alloc:0 ${LUMO_DEMO_MOVIE}" "-DSTDERR_MATCH=--gc-check needs")
lumo_play_test(lumo_play_bad_gc_size 1 "--young-heap 8k ${LUMO_DEMO_MOVIE}" "-DSTDERR_MATCH=--young-heap, --value-stack and --root-stack need")
lumo_play_test(lumo_play_help 0 "--help" "-DSTDERR_MATCH=^usage: lumo-play " "-DSTDERR_NOT_MATCH=unknown option")
lumo_play_test(lumo_play_unknown_option 1 "--no-such-option ${LUMO_DEMO_MOVIE}" "-DSTDERR_MATCH=unknown option.*usage: lumo-play ")

set(LUMO_CORPUS ${PROJECT_SOURCE_DIR}/../shared/conformance)
# The second list's start-up scripts stop today at a class or member this player lacks (an uncaught
# exception, 403): they are created and exit 1.
foreach(movie avm2/bitmapdata_zero_size avm2/bounds_mode avm2/button_hittest avm2/button_nested_frame
        avm2/morph_shape avm2/movieclip_text_mousedown shumway/avm1/mouse-transparency
        timeline/frame_script_construct
        STARTUP_FAILS avm2/bitmap_subclass avm2/large_preload_image_from_bytes avm2/place_and_lookup/swf10)
  if(movie STREQUAL "STARTUP_FAILS")
    set(startup_fails 1)
  elseif(EXISTS ${LUMO_CORPUS}/${movie}/test.swf)
    string(REPLACE "/" "_" test_name ${movie})
    string(REPLACE "-" "_" test_name ${test_name})
    if(startup_fails)
      lumo_play_test(lumo_play_corpus_${test_name} 1 "--frames 4 ${LUMO_CORPUS}/${movie}/test.swf" -DALLOW_TRACE=1
        "-DSTDERR_MATCH=lumo-play: the movie's start-up failed .403.")
    else()
      lumo_play_test(lumo_play_corpus_${test_name} 0 "--frames 4 ${LUMO_CORPUS}/${movie}/test.swf" -DALLOW_TRACE=1)
    endif()
  endif()
endforeach()

# A movie whose start-up fails, and one whose second frame's script never ends (stopped by its ScriptLimits
# of 1 second, which ends the player): lumo-play stops there and exits 1, with the library's report and the
# failed frame on standard error (tests/make_script_movies.cpp).
add_executable(lumo-make-script-movies ${CMAKE_CURRENT_SOURCE_DIR}/make_script_movies.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/swf_writer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/abc_writer.cpp)
target_include_directories(lumo-make-script-movies PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(lumo-make-script-movies PRIVATE z)
set(LUMO_SCRIPT_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/script_movies)
add_custom_command(OUTPUT ${LUMO_SCRIPT_FIXTURES}/startup_throws.swf ${LUMO_SCRIPT_FIXTURES}/frame_loops.swf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_SCRIPT_FIXTURES}
  COMMAND lumo-make-script-movies ${LUMO_SCRIPT_FIXTURES}
  DEPENDS lumo-make-script-movies)
add_custom_target(lumo_script_movies ALL DEPENDS ${LUMO_SCRIPT_FIXTURES}/startup_throws.swf)
lumo_play_test(lumo_play_fails_when_the_start_up_fails 1 "--frames 3 ${LUMO_SCRIPT_FIXTURES}/startup_throws.swf"
  "-DSTDERR_MATCH=uncaught exception during startup.*lumo-play: the movie's start-up failed .403."
  "-DSTDERR_NOT_MATCH=frame 1:")
lumo_play_test(lumo_play_fails_when_a_tick_fails 1 "--frames 4 ${LUMO_SCRIPT_FIXTURES}/frame_loops.swf"
  "-DSTDERR_MATCH=frame 1: .*ran longer than the limit of 1 s and was stopped.*lumo-play: frame 2 failed and the player stopped"
  "-DSTDERR_NOT_MATCH=frame [234]: ")
# A size of 0 keeps the collector's default; sizes up to 2^31 - 1 bytes are sizes, larger ones refused.
lumo_play_test(lumo_play_gc_size_zero_keeps_the_default 0 "--frames 2 --value-stack 0 --young-heap 0 --root-stack 0 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=frame 2: main timeline frame" "-DSTDERR_NOT_MATCH=Lumo (Warning|Error)")
lumo_play_test(lumo_play_gc_size_too_large 1 "--value-stack 2147483648 ${LUMO_DEMO_MOVIE}"
  "-DSTDERR_MATCH=need a size in bytes, 0 to 2147483647")
# Without --size a stage larger than 4096 on a side is drawn scaled down to fit, keeping its shape (on the
# test movie of that stage; movies.cmake, read later, builds it with haxe).
find_program(LUMO_HAXE haxe)
if(LUMO_HAXE)
  lumo_play_test(lumo_play_default_size_fits_4096 0 "--frames 1 --png ${PROJECT_BINARY_DIR}/lumo_play_wide.png ${CMAKE_CURRENT_BINARY_DIR}/movies/wide_stage.swf"
    -DPNG_FILE=${PROJECT_BINARY_DIR}/lumo_play_wide.png -DPNG_SIZE=4096x1024 -DALLOW_TRACE=1)
endif()
