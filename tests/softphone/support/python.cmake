# The softphone's Python test scripts import the harness by name (import
# harness): each test gets this folder on its PYTHONPATH. By hand:
#   PYTHONPATH=tests/softphone/support python3 SCRIPT ARGS...
include_guard(GLOBAL)
find_program(SOFTPHONE_PYTHON python3 REQUIRED)

# Puts the harness on the PYTHONPATH of the tests named.
function(softphone_python_path)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "PYTHONPATH=path_list_prepend:${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
endfunction()
