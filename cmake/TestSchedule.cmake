# Read by ctest after the GoogleTest cases are discovered.
#
# The tests that share something of the machine say so, so that `ctest -j`
# never runs two of them against it at once:
#   lumo-x-server: the tests that start Xvfb, which takes the first free
#     display number (two servers starting together race for one).
#   lumo-slurm: the farm's tests, which start one local Slurm cluster on a
#     pair of ports below the ones handed out at random.
#
# The long tests start first (ctest runs a higher COST earlier), so that a
# run from a fresh build, which has no record of earlier runs' times, does
# not end waiting on one that was started last. A cost is about the test's
# seconds in the sanitizer build; a series that takes a lock counts its
# whole length, so that it starts at once and runs beside the rest.
set(_lumo_locks
  "^LivePlayTest\\.=lumo-x-server"
  "^Farm\\.=lumo-slurm")
set(_lumo_costs
  "^LivePlayTest\\.=200"
  "^Farm\\.=150"
  "^SampleProductionReference=40"
  "^PlayerTest\\.VideoMode=35"
  "^LumoRenderTool\\.ExitStatus=32"
  "^LumoCost\\.=28"
  "^LumoCommandLine\\.EveryCommand=28"
  "^DocumentEditor\\.EveryKind=26"
  "^Loader\\.LongChain=23"
  "^LumoVideo\\.=20"
  "^SampleProductionBrokenFrame=20"
  "^LumoRenderWriteFault\\.=19"
  "^LumoFindings\\.=16")
# The value of the first "pattern=value" of `table` whose pattern `name`
# matches, in `out` (empty when none does).
function(_lumo_lookup table name out)
  set(found "")
  foreach(entry IN LISTS ${table})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 pattern)
    if(name MATCHES "${pattern}")
      list(GET pair 1 found)
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

foreach(_lumo_test IN LISTS lumo_tests_TESTS)
  _lumo_lookup(_lumo_locks "${_lumo_test}" _lumo_resource)
  if(_lumo_resource)
    set_tests_properties("${_lumo_test}" PROPERTIES RESOURCE_LOCK "${_lumo_resource}")
  endif()
  # Parameterised cases are named Prefix/Suite.Case/param.
  string(REGEX REPLACE "^[^./]*/" "" _lumo_name "${_lumo_test}")
  _lumo_lookup(_lumo_costs "${_lumo_name}" _lumo_seconds)
  if(_lumo_seconds)
    set_tests_properties("${_lumo_test}" PROPERTIES COST "${_lumo_seconds}")
  endif()
endforeach()
