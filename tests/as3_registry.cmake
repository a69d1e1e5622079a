# The registry and shared-native suites once more with a minor collection at every allocation.
foreach(name test_as3_registry test_as3_natives_shared)
  if(TARGET ${name})
    add_test(NAME ${name}_under_gc_stress COMMAND ${name})
    set_tests_properties(${name}_under_gc_stress PROPERTIES ENVIRONMENT "LUMO_GC_STRESS=1" TIMEOUT 300)
  endif()
endforeach()
