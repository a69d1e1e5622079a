# Every virtual-machine suite once more with a minor collection at every allocation (the heap checker
# samples the collections once the heap is large, so these runs stay fast).
file(GLOB LUMO_AS3_SUITES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_as3_*.cpp)
foreach(src ${LUMO_AS3_SUITES})
  get_filename_component(name ${src} NAME_WE)
  add_test(NAME ${name}_under_gc_stress COMMAND ${name})
  set_tests_properties(${name}_under_gc_stress PROPERTIES ENVIRONMENT "LUMO_GC_STRESS=1" TIMEOUT 300)
endforeach()
