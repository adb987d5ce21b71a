# imagegen_test_groups(PROGRAM TEST_TARGET TIMEOUT [WRAPPER cmd...] GROUPS name:filter...)
# Adds one CTest entry imagegen.PROGRAM.name per group of GoogleTest cases,
# so the groups run in parallel; WRAPPER runs before the test binary (a
# private X server) with "--" between them.
function(imagegen_test_groups program test_target timeout)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "WRAPPER;GROUPS")
  foreach(group IN LISTS arg_GROUPS)
    string(REPLACE ":" ";" parts "${group}")
    list(POP_FRONT parts name)
    string(REPLACE ";" ":" filter "${parts}")
    if(arg_WRAPPER)
      set(command ${arg_WRAPPER} -- $<TARGET_FILE:${test_target}>)
    else()
      set(command ${test_target})
    endif()
    add_test(NAME imagegen.${program}.${name} COMMAND ${command} --gtest_filter=${filter})
    set_tests_properties(imagegen.${program}.${name} PROPERTIES TIMEOUT ${timeout})
  endforeach()
endfunction()
