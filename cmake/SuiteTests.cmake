# Run after the test program is linked: writes OUT_FILE, a ctest file with
# one test per GoogleTest suite of TEST_EXECUTABLE that TEST_FILTER selects,
# each running the suite's selected tests in one process.
#
#   cmake -D TEST_EXECUTABLE=... -D TEST_FILTER=... -D WORKING_DIRECTORY=...
#         -D ENVIRONMENT=... -D OUT_FILE=... -P cmake/SuiteTests.cmake
#
# TEST_FILTER is a --gtest_filter value; its negative patterns (after "-")
# also keep those tests out of each suite's run.
foreach(variable TEST_EXECUTABLE TEST_FILTER WORKING_DIRECTORY OUT_FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SuiteTests.cmake: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${TEST_FILTER}"
                WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

# Only the suites' lines matter (a test's line is indented); a parameter's
# value printed after "#" may hold a ";", which would split a CMake list.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(negative "")
if(TEST_FILTER MATCHES "-(.*)$")
  set(negative "-${CMAKE_MATCH_1}")
endif()
set(script "")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    string(APPEND script
           "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*${negative}]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
           " TIMEOUT 600 ENVIRONMENT_MODIFICATION [==[${ENVIRONMENT}]==])\n")
  endif()
endforeach()
string(REPLACE ";" "]==] [==[" quoted "${suites}")
string(APPEND script "set(lumo_suites_TESTS [==[${quoted}]==])\n")
file(WRITE "${OUT_FILE}.new" "${script}")
file(RENAME "${OUT_FILE}.new" "${OUT_FILE}")
