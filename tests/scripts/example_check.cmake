# Runs the example host (EXAMPLE) on the demo movie (MOVIE) with a font (FONT), writing its last frame to
# FRAME, under ENVIRONMENT (a |-list of NAME=VALUE, optional), and checks what a run must show: exit code
# 0, nothing on standard error (no report of the library, no failed step), each step's line on standard
# output, and a frame of the demo's size whose ground, sun and title are drawn in their colours.
string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
file(REMOVE "${FRAME}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${EXAMPLE} --font ${FONT} --frame ${FRAME} ${MOVIE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${EXAMPLE}: exit code ${rc}\n${out}\n${err}")
endif()
foreach(line "^Lumo player library ${VERSION}\n"
             "\nscore read 0, written 10\naddScore\\(5\\) answered 15\n"
             "\nthe movie called clicked\\(16\\)\n"
             "\n150 display frames drew [0-9]+ movie frames and [0-9]+ triangles\n"
             "\nthe title reads \"Clicked! Score 16\"\n"
             "\nafter shutdown: 0 blocks of the library \\(peak [0-9]+ bytes\\), 0 textures, 0 vertex buffers\n$")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "${EXAMPLE}: standard output does not match '${line}':\n${out}")
  endif()
endforeach()

# The frame: a binary PPM of 320 x 240 (its header is 15 bytes).
file(READ "${FRAME}" header LIMIT 15)
if(NOT header STREQUAL "P6\n320 240\n255\n")
  message(FATAL_ERROR "${FRAME} is not a PPM picture of 320 x 240")
endif()
# The colour at a pixel as "R G B".
function(pixel x y out)
  math(EXPR offset "15 + (${y} * 320 + ${x}) * 3")
  file(READ "${FRAME}" hex OFFSET ${offset} LIMIT 3 HEX)
  set(rgb "")
  foreach(at 0 2 4)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "0x${byte}")
    list(APPEND rgb ${value})
  endforeach()
  set(${out} ${rgb} PARENT_SCOPE)
endfunction()
# (x y, then a test of R, G and B): the green ground, the sun's pale centre and the title's first white
# letter ("C" of "Clicked!", whose left stroke crosses its middle row).
pixel(160 230 ground)
pixel(250 60 sun)
list(GET ground 0 r)
list(GET ground 1 g)
list(GET ground 2 b)
if(NOT (g GREATER r AND g GREATER b AND g GREATER 40))
  message(FATAL_ERROR "${FRAME}: the ground at 160,230 is ${ground}, not green")
endif()
list(GET sun 0 r)
list(GET sun 1 g)
list(GET sun 2 b)
if(NOT (r GREATER 230 AND g GREATER 200 AND b LESS g))
  message(FATAL_ERROR "${FRAME}: the sun at 250,60 is ${sun}, not pale yellow")
endif()
set(white 0)
foreach(x RANGE 12 30)
  pixel(${x} 24 here)
  list(GET here 0 r)
  list(GET here 1 g)
  list(GET here 2 b)
  if(r GREATER 200 AND g GREATER 200 AND b GREATER 200)
    set(white 1)
  endif()
endforeach()
if(NOT white)
  message(FATAL_ERROR "${FRAME}: no white pixel of the title on row 24 from x 12 to 30")
endif()
