# The shared library of a build without sanitizers carries none of the allocators' fault points.
execute_process(COMMAND nm ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCH "lumo_fault_[a-z_]+" found "${syms}")
if(found)
  message(FATAL_ERROR "the shared library holds ${found}")
endif()
