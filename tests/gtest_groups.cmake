# Run by CTest before the tests (through the directory's TEST_INCLUDE_FILES):
# lists the tests of one GoogleTest program and writes CTEST_FILE, which
# registers one CTest entry per test suite, "<program>.<suite><suffix>", running
# "--gtest_filter=<suite>.*" in one process, so that what a suite builds once
# (SetUpTestSuite, a static fixture, one start of an outside program) is built
# once per run, not once per test. With ONE_BY_ONE every test is its own entry,
# "<suite>.<test><suffix>", as GoogleTest's own discovery names it.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET, TEST_WORKING_DIR, TEST_SUFFIX,
# TEST_PROPERTIES (further set_tests_properties arguments, already quoted),
# TEST_DISCOVERY_TIMEOUT, ONE_BY_ONE, SPLIT (suites run in several entries:
# "<suite>=<tests per entry>"), CTEST_FILE.

function(tv_gtest_groups_impl)
  execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  # Lines are "Suite." (with "  # TypeParam = ..." for typed suites) and
  # "  Test" (with "  # GetParam() = ..." for parameterised ones).
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^Running main\\(\\)")
      continue()
    endif()
    if(NOT line MATCHES "^  ")
      string(REGEX REPLACE "\\.( +#.*)?$" "" suite "${line}")
      list(APPEND suites "${suite}")
      set(tests_of_${suite} "")
    else()
      string(STRIP "${line}" test)
      string(REGEX REPLACE " +#.*$" "" test "${test}")
      list(APPEND tests_of_${suite} "${test}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    set(tests ${tests_of_${suite}})
    if(ONE_BY_ONE)
      foreach(test IN LISTS tests)
        list(APPEND entries "${suite}.${test}${TEST_SUFFIX}")
        set(filter_of_${suite}.${test}${TEST_SUFFIX} "${suite}.${test}")
      endforeach()
      continue()
    endif()
    set(per_entry 0)
    foreach(rule IN LISTS SPLIT)
      if(rule MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(per_entry ${CMAKE_MATCH_2})
      endif()
    endforeach()
    list(LENGTH tests count)
    if(per_entry LESS 1 OR count LESS_EQUAL per_entry)
      set(name "${TEST_TARGET}.${suite}${TEST_SUFFIX}")
      list(APPEND entries "${name}")
      set(filter_of_${name} "${suite}.*")
    else()
      # Consecutive tests in shards of `per_entry`, named "<suite>#1", "#2"...
      set(shard 0)
      set(filter "")
      set(n 0)
      foreach(test IN LISTS tests)
        list(APPEND filter "${suite}.${test}")
        math(EXPR n "${n} + 1")
        if(n EQUAL per_entry)
          math(EXPR shard "${shard} + 1")
          set(name "${TEST_TARGET}.${suite}#${shard}${TEST_SUFFIX}")
          list(APPEND entries "${name}")
          string(REPLACE ";" ":" filter_of_${name} "${filter}")
          set(filter "")
          set(n 0)
        endif()
      endforeach()
      if(n GREATER 0)
        math(EXPR shard "${shard} + 1")
        set(name "${TEST_TARGET}.${suite}#${shard}${TEST_SUFFIX}")
        list(APPEND entries "${name}")
        string(REPLACE ";" ":" filter_of_${name} "${filter}")
      endif()
    endif()
  endforeach()

  # Skipped only when nothing in the entry ran: GoogleTest then passes none,
  # lists the skipped ones and fails none. A skip beside a failure still fails.
  set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*([^[]|$)")
  foreach(name IN LISTS entries)
    string(APPEND script "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter_of_${name}}]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==] ${TEST_PROPERTIES})\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
endfunction()

tv_gtest_groups_impl()
