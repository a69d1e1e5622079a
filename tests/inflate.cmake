# Oracles for the inflate and stream tests: the system zlib. Its header is named by path, because the
# library's own zlib.h comes first on the include path.
find_package(ZLIB REQUIRED)
list(GET ZLIB_INCLUDE_DIRS 0 LUMO_ZLIB_INCLUDE_DIR)
foreach(lumo_zlib_test test_inflate test_swf_stream)
  if(TARGET ${lumo_zlib_test})
    target_link_libraries(${lumo_zlib_test} PRIVATE ZLIB::ZLIB)
    target_compile_definitions(${lumo_zlib_test} PRIVATE LUMO_SYSTEM_ZLIB_H="${LUMO_ZLIB_INCLUDE_DIR}/zlib.h")
  endif()
endforeach()
