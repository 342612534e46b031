# Runs PROGRAM with the ;-list ARGS and checks its exit status against EXIT and its output
# (stdout and stderr together) against the regular expression MATCH, when one is given.
execute_process(COMMAND ${PROGRAM} ${ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
string(REPLACE "\n" " " flat "${all}")
if(NOT "${status}" STREQUAL "${EXIT}")
    message(FATAL_ERROR "exit status ${status}, expected ${EXIT}; output:\n${all}")
endif()
if(MATCH AND NOT flat MATCHES "${MATCH}")
    message(FATAL_ERROR "output does not match '${MATCH}':\n${all}")
endif()
message(STATUS "${all}")
