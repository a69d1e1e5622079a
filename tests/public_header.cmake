# The public header compiles on its own as C99 and as C++.
add_library(lumo_header_c99 OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/header_c99.c)
target_include_directories(lumo_header_c99 PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(lumo_header_c99 PRIVATE -std=c99 -pedantic -Wall -Wextra -Werror)
add_library(lumo_header_cxx OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/header_cxx.cpp)
target_include_directories(lumo_header_cxx PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(lumo_header_cxx PRIVATE -Wall -Wextra -Werror)

# The shared library exports the Lumo* names and nothing else.
add_test(NAME shared_library_exports_only_lumo_names
  COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:lumo> -DOBJDUMP=${CMAKE_OBJDUMP} -DHEADER=${PROJECT_SOURCE_DIR}/include/lumo.h
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.cmake)

# The fault points are for the tests' static library and sanitizer builds only.
if(NOT LUMO_SANITIZE)
  add_test(NAME shared_library_has_no_fault_points
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:lumo> -DNM=${CMAKE_NM} -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_no_fault_points.cmake)
endif()

# Every export of the header has its own comment.
add_test(NAME public_header_comments_every_export
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/lumo.h
    -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_header_comments.cmake)
