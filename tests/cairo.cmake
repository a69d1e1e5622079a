# Cairo is the independent oracle of the software rasteriser (tests and benchmarks only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
foreach(test test_software_backend test_draw_pixels)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE PkgConfig::CAIRO)
  endif()
endforeach()
