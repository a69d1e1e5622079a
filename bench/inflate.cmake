# The inflate benchmark runs beside zlib and libdeflate on the same data; zlib also compresses the inputs.
# (zlib's header is named by path: the library's own zlib.h is on the include path too.)
find_package(ZLIB REQUIRED)
list(GET ZLIB_INCLUDE_DIRS 0 LUMO_BENCH_ZLIB_DIR)
if(TARGET bench_inflate)
  target_link_libraries(bench_inflate PRIVATE ZLIB::ZLIB deflate)
  target_include_directories(bench_inflate PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(bench_inflate PRIVATE LUMO_SYSTEM_ZLIB_H="${LUMO_BENCH_ZLIB_DIR}/zlib.h")
endif()
