# The font tests read DejaVu Sans (fonts-dejavu-core) and check its metrics against FreeType's.
find_package(Freetype REQUIRED)
foreach(suite test_font_provider test_text_ime)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE Freetype::Freetype)
  endif()
endforeach()
