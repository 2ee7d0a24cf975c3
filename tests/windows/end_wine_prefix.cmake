# Ends the server of the test run's shared Wine prefix, so nothing of Wine outlives the tests.
if(WINESERVER AND EXISTS "${WINE_DIR}/prefix")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_DIR}/prefix TMPDIR=${WINE_DIR}/tmp
    ${WINESERVER} -k
    TIMEOUT 30)
endif()
