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
pjsua_call_test(pjsua.call.two_party.srtp call_driver 90 test_two_party.py srtp)
pjsua_call_test(pjsua.conf.three_party call_driver 90 test_conference.py)
pjsua_call_test(pjsua.call.sipp call_driver 120 test_sipp_calls.py)
pjsua_call_test(pjsua.call.kamailio call_driver 90 test_kamailio_call.py)
pjsua_call_test(pjsua.call.shutdown call_driver 60 test_shutdown.py)
pjsua_call_test(pjsua.call.sips call_driver 90 test_sips.py)
pjsua_call_test(pjsua.call.many_connections call_driver 60 test_many_connections.py)
pjsua_call_test(pjsua.call.kamailio_tls call_driver 90 test_kamailio_tls.py
                $<TARGET_FILE:pjsua_driver>)

pjsua_call_test(pjsua.media.devices call_driver 60 test_devices.py)
pjsua_call_test(pjsua.media.idle call_driver 90 test_idle.py)
pjsua_call_test(pjsua.media.stun call_driver 60 test_stun.py)
pjsua_call_test(pjsua.media.ice_turn call_driver 90 test_ice_turn.py)

# The calls again under AddressSanitizer and ThreadSanitizer.
if(TARGET pjsua_layer_asan AND TARGET pjsua_layer_tsan)
  pjsua_call_driver(call_driver_asan pjsua_layer_asan)
  target_compile_options(call_driver_asan PRIVATE ${PJSUA_ASAN_FLAGS})
  pjsua_call_driver(call_driver_tsan pjsua_layer_tsan)
  target_compile_options(call_driver_tsan PRIVATE ${PJSUA_TSAN_FLAGS})
  pjsua_call_test(pjsua.call.two_party.asan call_driver_asan 180 test_two_party.py)
  pjsua_call_test(pjsua.call.two_party.tsan call_driver_tsan 180 test_two_party.py)
  pjsua_call_test(pjsua.conf.three_party.tsan call_driver_tsan 180 test_conference.py)
  pjsua_call_test(pjsua.call.sipp.asan call_driver_asan 180 test_sipp_calls.py)
  pjsua_call_test(pjsua.call.shutdown.asan call_driver_asan 120 test_shutdown.py)
  pjsua_call_test(pjsua.call.sips.asan call_driver_asan 120 test_sips.py)
  pjsua_call_test(pjsua.media.ice_turn.tsan call_driver_tsan 180 test_ice_turn.py)
endif()
