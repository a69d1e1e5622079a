# find_package(Lumo): the imported target Lumo::lumo, the shared library with the public header.
include(${CMAKE_CURRENT_LIST_DIR}/LumoTargets.cmake)
