# The interpreter benchmarks: the programs of bench/programs/<name>/, written twice, in Haxe (Main.hx,
# compiled to SWF here at build time, through the script movies' boot classes) and in Lua (main.lua), run
# beside a Lua 5.4 state in the same process.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_BENCH_LUA REQUIRED IMPORTED_TARGET lua5.4)
find_program(LUMO_BENCH_HAXE haxe)
if(TARGET bench_as3_interp AND LUMO_BENCH_HAXE)
  set(programs_out ${CMAKE_CURRENT_BINARY_DIR}/programs)
  set(boot ${PROJECT_SOURCE_DIR}/tests/movies/boot)
  file(GLOB_RECURSE boot_sources CONFIGURE_DEPENDS ${boot}/*.hx)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/*/Main.hx)
  set(swfs)
  foreach(main ${mains})
    get_filename_component(dir ${main} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.hx)
    add_custom_command(OUTPUT ${programs_out}/${name}.swf
      COMMAND ${CMAKE_COMMAND} -E make_directory ${programs_out}
      COMMAND ${LUMO_BENCH_HAXE} -cp ${dir} -cp ${boot} -main Main -swf ${programs_out}/${name}.swf
        -swf-version 10 -D native-trace
      DEPENDS ${sources} ${boot_sources} WORKING_DIRECTORY ${dir} COMMENT "haxe: bench ${name}.swf" VERBATIM)
    list(APPEND swfs ${programs_out}/${name}.swf)
  endforeach()
  add_custom_target(bench_as3_interp_programs ALL DEPENDS ${swfs})
endif()
foreach(bench bench_as3_interp bench_as3_ui)
  if(TARGET ${bench})
    target_link_libraries(${bench} PRIVATE PkgConfig::LUMO_BENCH_LUA)
    if(TARGET bench_as3_interp_programs)
      add_dependencies(${bench} bench_as3_interp_programs)
      target_compile_definitions(${bench} PRIVATE LUMO_BENCH_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}/programs"
        LUMO_BENCH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/programs")
    else()
      message(WARNING "haxe not found: ${bench} has no programs")
      target_compile_definitions(${bench} PRIVATE LUMO_BENCH_PROGRAM_DIR="" LUMO_BENCH_SOURCE_DIR="")
    endif()
  endif()
endforeach()
