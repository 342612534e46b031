# Runs PROGRAM with the ;-list ARGS and checks its exit status against EXIT and its output
# (stdout and stderr together) against the regular expression MATCH, when one is given. With
# FILE, the program must write that PNG file, of PNG_SIZE ("WIDTH HEIGHT" as its header says);
# with NOFILE it must leave that file unwritten. Either file is removed before the run.
foreach(f FILE NOFILE)
    if(${f})
        file(REMOVE "${${f}}")
    endif()
endforeach()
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
if(NOFILE AND EXISTS "${NOFILE}")
    message(FATAL_ERROR "${NOFILE} was written; output:\n${all}")
endif()
if(FILE)
    if(NOT EXISTS "${FILE}")
        message(FATAL_ERROR "${FILE} was not written; output:\n${all}")
    endif()
    # The signature (8 bytes), the IHDR chunk's length and type (8), then width and height as
    # big-endian 32-bit words.
    file(READ "${FILE}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT "${width} ${height}" STREQUAL "${PNG_SIZE}")
        message(FATAL_ERROR "${FILE}: signature ${signature}, ${width} x ${height}, expected a PNG "
                            "of ${PNG_SIZE}")
    endif()
endif()
message(STATUS "${all}")
