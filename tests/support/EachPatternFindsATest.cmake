# cmake -DPROGRAM=test_x -DFILTER=a.*:b.* -P EachPatternFindsATest.cmake: fails when a pattern of
# the filter selects no test of the program.
string(REPLACE ":" ";" patterns "${FILTER}")
set(empty)
foreach(pattern ${patterns})
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests "--gtest_filter=${pattern}"
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  # Listed tests are the indented lines below their suite's line.
  if(NOT status EQUAL 0 OR NOT listed MATCHES "\n  [A-Za-z0-9_/]")
    list(APPEND empty "${pattern}")
  endif()
endforeach()
if(empty)
  message(FATAL_ERROR "no test in ${PROGRAM} for: ${empty}")
endif()
message(STATUS "every pattern of ${FILTER} finds a test in ${PROGRAM}")
