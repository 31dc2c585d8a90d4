# Installs the desktop integration files into an empty prefix and checks them
# as a software centre would find them: the metainfo's launchable must name
# the installed desktop entry, and the entry's icon must be in the theme.
#   -DAPPSTREAMCLI=<path> -DBUILD_DIR=<top build folder> -DPREFIX=<scratch>
#   -DCOMPONENT=<install component> -DAPP_ID=<reverse-DNS id>
if(NOT APPSTREAMCLI OR NOT EXISTS "${APPSTREAMCLI}")
    message(FATAL_ERROR "appstreamcli not found: install the Debian package appstream")
endif()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
            --component "${COMPONENT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install of ${COMPONENT} failed (exit ${result})")
endif()

execute_process(
    COMMAND "${APPSTREAMCLI}" validate-tree --no-net "${PREFIX}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree rejected the installed files (exit ${result})")
endif()

file(GLOB_RECURSE entries "${PREFIX}/*/applications/${APP_ID}.desktop")
if(NOT entries)
    message(FATAL_ERROR "no ${APP_ID}.desktop installed under ${PREFIX}")
endif()
list(GET entries 0 entry)
file(STRINGS "${entry}" icon_lines REGEX "^Icon=")
if(NOT icon_lines STREQUAL "Icon=${APP_ID}")
    message(FATAL_ERROR "${entry} has '${icon_lines}', expected Icon=${APP_ID}")
endif()
file(GLOB_RECURSE icons "${PREFIX}/*/icons/hicolor/*/apps/${APP_ID}.png")
if(NOT icons)
    message(FATAL_ERROR "no hicolor icon ${APP_ID}.png installed under ${PREFIX}")
endif()
