# The value and collector suites once more with a minor collection at every allocation.
foreach(name test_as3_value test_as3_gc)
  add_test(NAME ${name}_under_gc_stress COMMAND ${name})
  set_tests_properties(${name}_under_gc_stress PROPERTIES ENVIRONMENT "LUMO_GC_STRESS=1" TIMEOUT 300)
endforeach()
