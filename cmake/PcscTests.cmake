# The machine has one PC/SC service: one daemon socket and, with the virtual readers, one
# fixed port of the reader driver. Tests that start or stop that service, or whose result
# depends on which readers it lists, hold one CTest lock, so `ctest -j` never runs two of
# them side by side.

# Registers the GoogleTest cases of `target`; those that match the gtest filter `pcsc_filter`
# ("*" for all) hold the PC/SC lock. Further arguments are test properties for all of them.
function(tormela_discover_tests target pcsc_filter)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_FILTER "${pcsc_filter}"
    PROPERTIES RESOURCE_LOCK pcsc ${ARGN})
  if(NOT pcsc_filter STREQUAL "*")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${pcsc_filter}"
      PROPERTIES ${ARGN})
  endif()
endfunction()
