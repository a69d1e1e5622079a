# Every virtual-machine suite once more with a minor collection at every allocation (the heap checker
# samples the collections once the heap is large, so these runs stay fast). Each suite runs as a few
# shards, started before the other tests, so that the slowest suites do not end the run alone.
set(LUMO_GC_STRESS_SHARDS 4)
file(GLOB LUMO_AS3_SUITES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_as3_*.cpp)
foreach(src ${LUMO_AS3_SUITES})
  get_filename_component(name ${src} NAME_WE)
  math(EXPR last "${LUMO_GC_STRESS_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_under_gc_stress_${shard} COMMAND ${name})
    set_tests_properties(${name}_under_gc_stress_${shard} PROPERTIES
      ENVIRONMENT "LUMO_GC_STRESS=1;GTEST_TOTAL_SHARDS=${LUMO_GC_STRESS_SHARDS};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 300 COST 100)
  endforeach()
endforeach()
