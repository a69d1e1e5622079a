# lumo-play's device fonts on a movie of three device-font text fields (tests/make_font_movie.cpp): the
# system's faces draw every field's glyphs; without them each field reports its font empty or missing and
# draws none; --font installs faces of the user's own; a font file that is missing, cut short, without the
# tables of a font or no font at all is refused with a message and exit code 1.
if(TARGET lumo-play)
  add_executable(lumo-make-font-movie ${CMAKE_CURRENT_SOURCE_DIR}/make_font_movie.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/swf_writer.cpp)
  target_include_directories(lumo-make-font-movie PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
  target_link_libraries(lumo-make-font-movie PRIVATE z)
  set(LUMO_FONT_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/font_movies)
  add_custom_command(OUTPUT ${LUMO_FONT_FIXTURES}/device_fonts.swf ${LUMO_FONT_FIXTURES}/cut_short.ttf
    ${LUMO_FONT_FIXTURES}/tables_missing.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_FONT_FIXTURES}
    COMMAND lumo-make-font-movie ${LUMO_FONT_FIXTURES}
    DEPENDS lumo-make-font-movie)
  add_custom_target(lumo_font_movies ALL DEPENDS ${LUMO_FONT_FIXTURES}/device_fonts.swf)

  set(movie ${LUMO_FONT_FIXTURES}/device_fonts.swf)
  set(dejavu /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  # A field's statistics line with glyphs drawn from the cache.
  set(drawn "\\(EditText\\): [^:]*[1-9][0-9]* cached and [0-9]+ outline glyphs")
  set(missing "Tried to use font")
  lumo_play_test(lumo_play_fonts_system_faces_draw_every_field 0 "--dump ${movie}"
    "-DSTDERR_MATCH=serif_field ${drawn}.*mono_field ${drawn}.*verdana_field ${drawn}"
    "-DSTDERR_NOT_MATCH=${missing}")
  lumo_play_test(lumo_play_fonts_none_without_system_fonts 0 "--no-system-fonts --dump ${movie}"
    "-DSTDERR_MATCH=font Times New Roman that was embedded but had 0 characters.*font _typewriter that was embedded but had 0 characters.*font Verdana but couldn't find it"
    "-DSTDERR_NOT_MATCH=_field ${drawn}")
  # Faces of the user's own (the option repeats): the fields in those fonts draw, the other still misses
  # its font.
  lumo_play_test(lumo_play_fonts_user_faces 0
    "--no-system-fonts --font _typewriter:bold=${dejavu} --font Verdana:italic=${dejavu} --dump ${movie}"
    "-DSTDERR_MATCH=font Times New Roman that was embedded but had 0 characters.*mono_field ${drawn}.*verdana_field ${drawn}"
    "-DSTDERR_NOT_MATCH=_typewriter that was embedded|Verdana but couldn't|serif_field ${drawn}")
  lumo_play_test(lumo_play_fonts_missing_file 1 "--font Arial=${LUMO_FONT_FIXTURES}/no_such_font.ttf ${movie}"
    "-DSTDERR_MATCH=lumo-play: cannot read font .*no_such_font.ttf")
  lumo_play_test(lumo_play_fonts_file_cut_short 1 "--font Arial=${LUMO_FONT_FIXTURES}/cut_short.ttf ${movie}"
    "-DSTDERR_MATCH=cut_short.ttf is not a TrueType font or is damaged")
  lumo_play_test(lumo_play_fonts_file_the_library_refuses 1 "--font Arial=${LUMO_FONT_FIXTURES}/tables_missing.ttf ${movie}"
    "-DSTDERR_MATCH=Couldn't parse font from ttf file for index 0.*tables_missing.ttf could not be installed as Arial")
  lumo_play_test(lumo_play_fonts_not_a_font 1 "--font Arial=${movie} ${movie}"
    "-DSTDERR_MATCH=device_fonts.swf is not a TrueType font or is damaged")
  foreach(bad "Arial" "=${dejavu}" "Arial:heavy=${dejavu}" "Arial=")
    string(MAKE_C_IDENTIFIER "${bad}" id)
    lumo_play_test(lumo_play_fonts_bad_option_${id} 1 "--font ${bad} ${movie}" "-DSTDERR_MATCH=--font needs NAME=FILE")
  endforeach()
endif()
if(TARGET lumo-play)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  # A character the Times New Roman face lacks comes from the fallback font (DejaVu Sans).
  add_test(NAME lumo_play_fonts_fallback_glyph
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lumo_play_fallback_check.py $<TARGET_FILE:lumo-play>
      ${LUMO_FONT_FIXTURES}/device_fonts.swf /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf
      ${LUMO_FONT_FIXTURES})
endif()
# --info lists the faces it would install: the system's, then the user's.
lumo_play_test(lumo_play_fonts_listed_by_info 0 "--info --font Verdana:bold=/nowhere/v.ttf"
  "-DSTDERR_MATCH=device font \"_typewriter\" bold: [^ ]*DejaVuSansMono-Bold.ttf.*device font \"Times New Roman\" regular: [^ ]*LiberationSerif-Regular.ttf.*device font \"Verdana\" bold: /nowhere/v.ttf")
lumo_play_test(lumo_play_fonts_none_listed_without_system_fonts 0 "--info --no-system-fonts"
  "-DSTDERR_NOT_MATCH=device font")
