# One CTest entry per GoogleTest suite: what a suite sets up once is then set up
# once per run, and a program's start-up is paid per suite, not per test. A
# developer who wants every test as its own entry configures with
# -DTERVALON_TEST_ONE_BY_ONE=ON.
option(TERVALON_TEST_ONE_BY_ONE "Register every GoogleTest test as its own CTest entry" OFF)
set(tv_gtest_groups_script ${CMAKE_CURRENT_LIST_DIR}/gtest_groups.cmake)

# tv_register_gtests(TARGET [SUFFIX s] [LABELS ...] [ENVIRONMENT ...] [SPLIT suite=n ...]):
# the suites of a built GoogleTest program, found when CTest starts. SUFFIX
# tells apart two registrations of one program (e.g. at two scales); SPLIT runs
# a long suite in entries of n tests, so that no entry holds up the others.
function(tv_register_gtests target)
  cmake_parse_arguments(R "" "SUFFIX" "LABELS;ENVIRONMENT;SPLIT" ${ARGN})
  set(props "")
  if(R_LABELS)
    string(APPEND props " LABELS [==[${R_LABELS}]==]")
  endif()
  if(R_ENVIRONMENT)
    string(APPEND props " ENVIRONMENT [==[${R_ENVIRONMENT}]==]")
  endif()
  get_property(counter TARGET ${target} PROPERTY TV_GTEST_REGISTRATIONS)
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY TV_GTEST_REGISTRATIONS ${counter})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${counter}]")
  set(exe "$<TARGET_FILE:${target}>")
  set(script "${tv_gtest_groups_script}")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${script}]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    set(TEST_EXECUTABLE [==[${exe}]==])
    set(TEST_TARGET [==[${target}]==])
    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(TEST_SUFFIX [==[${R_SUFFIX}]==])
    set(TEST_PROPERTIES [===[${props}]===])
    set(TEST_DISCOVERY_TIMEOUT 60)
    set(ONE_BY_ONE ${TERVALON_TEST_ONE_BY_ONE})
    set(SPLIT [==[${R_SPLIT}]==])
    set(CTEST_FILE [==[${base}_tests.cmake]==])
    include([==[${script}]==])
  endif()
  include([==[${base}_tests.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
