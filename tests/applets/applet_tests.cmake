# The tests of one applet, added by add_applet_tests(NAME) from the applet's
# folder: NAME_test.cpp (a GTest with the applet's source compiled in) on a
# private X server, and tray-NAME.sh (the program itself clicked in a tray),
# both inside the sandbox that fakes the fixed paths and outside commands.
set(APPLET_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

function(add_applet_tests name)
  add_executable(${name}_test ${name}_test.cpp)
  target_include_directories(${name}_test PRIVATE ${APPLET_TEST_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_test PRIVATE PkgConfig::GTK2 GTest::gtest)
  set(sandbox ${APPLET_TEST_DIR}/sandbox ${CMAKE_BINARY_DIR} --)
  add_test(NAME applets.${name}.unit
           COMMAND ${sandbox} ${SUITE_WITH_X} -- $<TARGET_FILE:${name}_test>)
  add_test(NAME applets.${name}.tray
           COMMAND ${sandbox} ${SUITE_WITH_X} --tray --size 480x320x24 --
                   ${APPLET_TEST_DIR}/tray-${name}.sh $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(applets.${name}.unit applets.${name}.tray PROPERTIES TIMEOUT 180)
endfunction()
