# Runs make_icon.py into an empty folder and compares every file it writes
# with the committed one, byte for byte: the committed icon files are the
# generator's output and nobody else's.
#   -DPYTHON=<python3> -DSOURCE_DIR=<resources folder> -DWORK_DIR=<scratch folder>
if(NOT PYTHON OR NOT EXISTS "${PYTHON}")
    message(FATAL_ERROR "python3 not found: install the Debian package python3")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
    COMMAND "${PYTHON}" "${SOURCE_DIR}/make_icon.py" "${WORK_DIR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_icon.py failed (exit ${result})")
endif()
file(GLOB generated RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
if(NOT generated)
    message(FATAL_ERROR "make_icon.py wrote nothing into ${WORK_DIR}")
endif()
set(differ "")
foreach(name IN LISTS generated)
    if(NOT EXISTS "${SOURCE_DIR}/${name}")
        list(APPEND differ "${name} (not committed)")
        continue()
    endif()
    file(SHA256 "${WORK_DIR}/${name}" fresh)
    file(SHA256 "${SOURCE_DIR}/${name}" committed)
    if(NOT fresh STREQUAL committed)
        list(APPEND differ "${name}")
    endif()
endforeach()
if(differ)
    list(JOIN differ ", " differ)
    message(FATAL_ERROR "Committed icon files differ from make_icon.py's output: ${differ}. "
                        "Change the picture in make_icon.py and run it again.")
endif()
