# Runs one validator on one file for CTest.
#   -DTOOL=<path or *-NOTFOUND> -DTOOL_NAME=<name> -DPACKAGE=<Debian package>
#   -DTOOL_ARGS=<;-list> -DFILE=<file> [-DFAIL_ON_OUTPUT=ON]
# Fails when the tool is missing, so that a missing package never passes as
# a skipped test, and when the tool exits non-zero. desktop-file-validate
# exits 0 on hints, so with FAIL_ON_OUTPUT anything it prints fails too.
if(NOT TOOL OR NOT EXISTS "${TOOL}")
    message(FATAL_ERROR "${TOOL_NAME} not found: install the Debian package ${PACKAGE}")
endif()
execute_process(
    COMMAND "${TOOL}" ${TOOL_ARGS} "${FILE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL_NAME} rejected ${FILE} (exit ${result})")
endif()
string(STRIP "${output}" output)
if(FAIL_ON_OUTPUT AND NOT output STREQUAL "")
    message(FATAL_ERROR "${TOOL_NAME} reported on ${FILE}")
endif()
