# The example host (examples/) plays the demo movie in this build, and cmake --install puts the library,
# its MP3 module, the header and the two package descriptions where a project finds them: the example
# built against the installed package through find_package(Lumo) and through pkg-config plays it as well.
# In the Windows build the example runs under wine64 and the installed files are checked.
if(NOT TARGET lumo-example OR NOT TARGET lumo-demo-movie)
  return()
endif()
add_dependencies(lumo-example lumo-demo-movie lumo_mp3)
set(LUMO_EXAMPLE_MOVIE ${PROJECT_BINARY_DIR}/host/demo.swf)
set(LUMO_EXAMPLE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(WIN32)
  add_test(NAME example_plays_the_demo_movie COMMAND lumo-example --font ${LUMO_EXAMPLE_FONT} ${LUMO_EXAMPLE_MOVIE})
  # Its sound goes through Wine's DirectSound into ALSA's null device (windows.cmake writes its file).
  set_tests_properties(example_plays_the_demo_movie PROPERTIES
    ENVIRONMENT ALSA_CONFIG_PATH=${CMAKE_CURRENT_BINARY_DIR}/alsa_null.conf)
  set(files bin/lumo.dll lib/lumo.lib bin/lumo_mp3_win64.dll include/lumo.h lib/pkgconfig/lumo.pc
    lib/cmake/Lumo/LumoConfig.cmake lib/cmake/Lumo/LumoConfigVersion.cmake lib/cmake/Lumo/LumoTargets.cmake)
  string(REPLACE ";" "|" files "${files}")
  add_test(NAME install_places_the_dll_the_module_and_the_header COMMAND ${CMAKE_COMMAND}
    -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_check "-DFILES=${files}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/install_check.cmake)
  return()
endif()

add_test(NAME example_plays_the_demo_movie COMMAND ${CMAKE_COMMAND} -DEXAMPLE=$<TARGET_FILE:lumo-example>
  -DMOVIE=${LUMO_EXAMPLE_MOVIE} -DFONT=${LUMO_EXAMPLE_FONT} -DFRAME=${CMAKE_CURRENT_BINARY_DIR}/example_frame.ppm
  -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/example_check.cmake)

find_program(LUMO_PKG_CONFIG pkg-config REQUIRED)
set(libdir ${CMAKE_INSTALL_LIBDIR})
set(files include/lumo.h ${libdir}/liblumo.so.${PROJECT_VERSION} ${libdir}/liblumo.so.${PROJECT_VERSION_MAJOR}
  ${libdir}/liblumo.so ${libdir}/liblumo_mp3.so ${libdir}/pkgconfig/lumo.pc ${libdir}/cmake/Lumo/LumoConfig.cmake
  ${libdir}/cmake/Lumo/LumoConfigVersion.cmake ${libdir}/cmake/Lumo/LumoTargets.cmake)
string(REPLACE ";" "|" files "${files}")
# The outside builds are made with the sanitizers of this one, which the installed library needs.
set(cflags "")
if(LUMO_SANITIZE)
  set(cflags "-fsanitize=address,undefined -fno-omit-frame-pointer")
endif()
add_test(NAME install_gives_a_package_the_example_builds_against COMMAND ${CMAKE_COMMAND}
  -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_check "-DFILES=${files}"
  -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=${libdir}/liblumo.so.${PROJECT_VERSION}
  -DSONAME=liblumo.so.${PROJECT_VERSION_MAJOR} -DEXAMPLE_SOURCE=${PROJECT_SOURCE_DIR}/examples
  -DGENERATOR=${CMAKE_GENERATOR} -DCC=${CMAKE_C_COMPILER} "-DCFLAGS=${cflags}" -DPKG_CONFIG=${LUMO_PKG_CONFIG}
  -DLIBDIR=${libdir} -DMOVIE=${LUMO_EXAMPLE_MOVIE} -DFONT=${LUMO_EXAMPLE_FONT} -DVERSION=${PROJECT_VERSION}
  -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/install_check.cmake)
set_tests_properties(install_gives_a_package_the_example_builds_against PROPERTIES TIMEOUT 300)

# Another project's build takes the library in with add_subdirectory.
add_test(NAME the_library_builds_inside_another_project COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
  -DWORK=${CMAKE_CURRENT_BINARY_DIR}/subdirectory_check -DGENERATOR=${CMAKE_GENERATOR} -DCC=${CMAKE_C_COMPILER}
  -DCXX=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/subdirectory_check.cmake)
