# The drawing benchmark walks the same scene in Lua 5.4 as its anchor; its stage's movie is written with
# the tests' SWF writer.
if(TARGET bench_draw)
  find_path(LUA54_INCLUDE_DIR lua.h PATH_SUFFIXES lua5.4 REQUIRED)
  find_library(LUA54_LIBRARY NAMES lua5.4 REQUIRED)
  target_include_directories(bench_draw PRIVATE ${LUA54_INCLUDE_DIR})
  target_sources(bench_draw PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/swf_writer.cpp)
  target_link_libraries(bench_draw PRIVATE ${LUA54_LIBRARY} z)
endif()
