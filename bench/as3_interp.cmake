# The programs of bench/programs/<name>/, written twice, in Haxe (Main.hx, compiled to SWF here at build
# time, through the script movies' boot classes) and in Lua (main.lua), which the interpreter's and the
# collector's benchmarks run beside a Lua 5.4 state in the same process. What the programs share (the
# host's size for a program) is in programs/shared/, which has no Main.hx of its own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_BENCH_LUA REQUIRED IMPORTED_TARGET lua5.4)
find_program(LUMO_BENCH_HAXE haxe)
if(LUMO_BENCH_HAXE)
  set(programs_out ${CMAKE_CURRENT_BINARY_DIR}/programs)
  set(boot ${PROJECT_SOURCE_DIR}/tests/movies/boot)
  set(shared ${CMAKE_CURRENT_SOURCE_DIR}/programs/shared)
  file(GLOB_RECURSE boot_sources CONFIGURE_DEPENDS ${boot}/*.hx ${shared}/*.hx)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/*/Main.hx)
  set(swfs)
  foreach(main ${mains})
    get_filename_component(dir ${main} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.hx)
    add_custom_command(OUTPUT ${programs_out}/${name}.swf
      COMMAND ${CMAKE_COMMAND} -E make_directory ${programs_out}
      COMMAND ${LUMO_BENCH_HAXE} -cp ${dir} -cp ${shared} -cp ${boot} -main Main -swf ${programs_out}/${name}.swf
        -swf-version 10 -D native-trace
      DEPENDS ${sources} ${boot_sources} WORKING_DIRECTORY ${dir} COMMENT "haxe: bench ${name}.swf" VERBATIM)
    list(APPEND swfs ${programs_out}/${name}.swf)
  endforeach()
  add_custom_target(bench_as3_interp_programs ALL DEPENDS ${swfs})
endif()
# The benchmarks that run these programs link Lua and learn where they are in gc_programs.cmake.
