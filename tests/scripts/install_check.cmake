# Installs the build BUILD into a fresh prefix under WORK and checks what lands there: FILES (a |-list of
# paths in the prefix) and, when OBJDUMP is given, the shared library LIBRARY with the SONAME SONAME. With
# EXAMPLE_SOURCE (the examples/ folder) it then builds the example against the installed package both ways
# a project would, with CMake's find_package(Lumo) (GENERATOR, C compiler CC, C flags CFLAGS) and with the
# compile and link flags of pkg-config (PKG_CONFIG), and runs each as example_check.cmake does (MOVIE,
# FONT, VERSION; ENVIRONMENT, a |-list of NAME=VALUE, for the runs).
string(REPLACE "|" ";" FILES "${FILES}")
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit code ${rc}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(file ${FILES})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "cmake --install did not install ${file}")
  endif()
endforeach()
if(OBJDUMP)
  run(${OBJDUMP} -p ${prefix}/${LIBRARY})
  if(NOT run_output MATCHES "SONAME +${SONAME}\n")
    message(FATAL_ERROR "${LIBRARY} has no SONAME ${SONAME}:\n${run_output}")
  endif()
endif()
if(NOT EXAMPLE_SOURCE)
  return()
endif()

set(check ${CMAKE_CURRENT_LIST_DIR}/example_check.cmake)
set(arguments -DMOVIE=${MOVIE} -DFONT=${FONT} -DVERSION=${VERSION})

# find_package(Lumo) through CMAKE_PREFIX_PATH; the example finds the library by its run path.
run(${CMAKE_COMMAND} -S ${EXAMPLE_SOURCE} -B ${WORK}/find_package -G ${GENERATOR} -DCMAKE_C_COMPILER=${CC}
  "-DCMAKE_C_FLAGS=${CFLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/find_package)
run(${CMAKE_COMMAND} -DEXAMPLE=${WORK}/find_package/lumo-example -DFRAME=${WORK}/find_package/frame.ppm
  ${arguments} "-DENVIRONMENT=${ENVIRONMENT}" -P ${check})

# pkg-config through PKG_CONFIG_PATH; the example finds the library through LD_LIBRARY_PATH.
set(pc_path PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
run(${CMAKE_COMMAND} -E env ${pc_path} ${PKG_CONFIG} --modversion lumo)
if(NOT run_output STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config gives the version ${run_output}, the header ${VERSION}")
endif()
run(${CMAKE_COMMAND} -E env ${pc_path} ${PKG_CONFIG} --cflags --libs lumo)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
separate_arguments(c_flags UNIX_COMMAND "${CFLAGS}")
file(MAKE_DIRECTORY ${WORK}/pkg-config)
run(${CC} -std=c99 ${c_flags} ${EXAMPLE_SOURCE}/embed.c ${pc_flags} -lm -o ${WORK}/pkg-config/lumo-example)
run(${CMAKE_COMMAND} -DEXAMPLE=${WORK}/pkg-config/lumo-example -DFRAME=${WORK}/pkg-config/frame.ppm ${arguments}
  "-DENVIRONMENT=${ENVIRONMENT}|LD_LIBRARY_PATH=${prefix}/${LIBDIR}" -P ${check})
