# The paced ALSA sink that the Windows build's sound check plays into (tests/tools/alsa_paced_sink.c),
# built by the Linux build, where ALSA's headers are (libasound2-dev); windows.cmake finds it there.
if(WIN32)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_ALSA IMPORTED_TARGET alsa)
if(LUMO_ALSA_FOUND)
  add_library(lumo_alsa_paced_sink MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tools/alsa_paced_sink.c)
  target_link_libraries(lumo_alsa_paced_sink PRIVATE PkgConfig::LUMO_ALSA)
  target_compile_options(lumo_alsa_paced_sink PRIVATE -Wall -Wextra)
  set_target_properties(lumo_alsa_paced_sink PROPERTIES PREFIX "" OUTPUT_NAME libasound_module_pcm_lumo_paced
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
