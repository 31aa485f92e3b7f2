# Read by ctest after the GoogleTest cases are discovered: the tests that
# share something of the machine say so, so that `ctest -j` never runs two
# of them against it at once.
#   lumo-x-server: the tests that start Xvfb, which takes the first free
#     display number (two servers starting together race for one).
#   lumo-slurm: the farm's tests, which start one local Slurm cluster on a
#     pair of ports below the ones handed out at random.
set(_lumo_locks
  "^LivePlayTest\\.=lumo-x-server"
  "^Farm\\.=lumo-slurm")
foreach(_lumo_test IN LISTS lumo_tests_TESTS)
  foreach(_lumo_lock IN LISTS _lumo_locks)
    string(REPLACE "=" ";" _lumo_pair "${_lumo_lock}")
    list(GET _lumo_pair 0 _lumo_pattern)
    list(GET _lumo_pair 1 _lumo_resource)
    if(_lumo_test MATCHES "${_lumo_pattern}")
      set_tests_properties("${_lumo_test}" PROPERTIES RESOURCE_LOCK "${_lumo_resource}")
    endif()
  endforeach()
endforeach()
