# Call and conference tests: two or three driver processes with ALSA file
# devices, sipp and kamailio on loopback. Sanitizer variants of the driver
# run the two-party call again.
set(PJSUA_CALL_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/call)

function(pjsua_call_driver name layer)
  add_executable(${name} call_driver.cpp)
  target_link_libraries(${name} PRIVATE ${layer})
endfunction()
pjsua_call_driver(call_driver pjsua_layer)

function(pjsua_call_test name driver timeout script)
  add_test(NAME ${name}
           COMMAND ${PJSUA_PYTHON} ${PJSUA_CALL_TESTS}/${script}
                   $<TARGET_FILE:${driver}> ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()

pjsua_call_test(pjsua.call.two_party call_driver 90 test_two_party.py)
pjsua_call_test(pjsua.conf.three_party call_driver 90 test_conference.py)
pjsua_call_test(pjsua.call.sipp call_driver 120 test_sipp_calls.py)
