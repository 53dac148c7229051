# Run after a test binary is built (tarq_add_cases in TarqHelpers.cmake):
# lists the binary's tests the filter names and writes a CTest entry for each
# into the file the tree's tests include, so that each test has a time limit
# of its own and a failure names it.
#
#   cmake -D EXECUTABLE=<binary> -D RUN=<settings file> -P TarqCases.cmake
#
# The settings file sets entry (the entries' first name), filter, launcher,
# timeout, environment, listing_environment, discovery_timeout, working_dir
# and tests_file.
include(${RUN})

# The binary makes its Qt application before it lists its tests: in the
# environment the listing is given (the offscreen platform; in a sanitizer
# tree no leak check), and whole whatever shard a caller's environment names.
unset(ENV{GTEST_TOTAL_SHARDS})
unset(ENV{GTEST_SHARD_INDEX})
foreach(variable IN LISTS listing_environment)
  string(REGEX MATCH "^([^=]+)=(.*)$" matched "${variable}")
  set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
endforeach()
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests "--gtest_filter=${filter}"
                WORKING_DIRECTORY "${working_dir}"
                TIMEOUT ${discovery_timeout}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests: ${result}\n${output}\n${errors}")
endif()

# The list names a suite on a line of its own ending in ".", then its tests
# indented by two spaces; a parameter or type follows after "#".
string(REGEX REPLACE "#[^\n]*" "" output "${output}")
string(REPLACE ";" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suite "")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\. *$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+) *$")
    set(test "${suite}.${CMAKE_MATCH_1}")
    # No whole run ran a disabled test; an entry of its own would pass
    # running nothing.
    if(test MATCHES "(^|[./])DISABLED_")
      continue()
    endif()
    set(name "${entry}.${test}")
    if(name MATCHES "]==]")
      message(FATAL_ERROR "${EXECUTABLE}: a test named ${test} cannot be registered")
    endif()
    set(command "")
    foreach(word IN LISTS launcher)
      string(APPEND command " [==[${word}]==]")
    endforeach()
    string(APPEND script
      "add_test([==[${name}]==]${command} [==[${EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]\n"
      "  SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${timeout}\n"
      "  ENVIRONMENT [==[${environment}]==])\n")
  endif()
endforeach()
if(NOT script)
  message(FATAL_ERROR "${EXECUTABLE} lists no test for the filter ${filter}:\n${output}")
endif()
file(WRITE "${tests_file}" "${script}")
