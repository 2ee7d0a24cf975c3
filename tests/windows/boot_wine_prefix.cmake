# Boots the test run's Wine prefixes in WINE_DIR: "prefix" for the tests that share its server,
# "namespace-prefix" for those that start their own in a mount namespace. Never fails: where
# Wine cannot start, WINE_DIR/unavailable.txt says why and the tests skip with that reason.
file(REMOVE_RECURSE "${WINE_DIR}")
file(MAKE_DIRECTORY "${WINE_DIR}")
# Wine's servers keep their sockets in a directory of their own under TMPDIR, and leave it
# behind: every run of Wine in the tests is given this one, inside the build tree.
file(MAKE_DIRECTORY "${WINE_DIR}/tmp")
if(NOT WINE OR NOT EXISTS "${WINE}")
  file(WRITE "${WINE_DIR}/unavailable.txt" "Wine is not installed (Debian's wine64)")
  return()
endif()
foreach(prefix prefix namespace-prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_DIR}/${prefix} TMPDIR=${WINE_DIR}/tmp WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= ${WINE} wineboot --init
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  # The server of the boot ends now, so that the namespace tests find none running.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_DIR}/${prefix}
    TMPDIR=${WINE_DIR}/tmp ${WINESERVER} -w TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT EXISTS "${WINE_DIR}/${prefix}/system.reg")
    file(WRITE "${WINE_DIR}/unavailable.txt" "Wine could not boot a prefix (wineboot: ${result}): ${out}")
    return()
  endif()
endforeach()
file(WRITE "${WINE_DIR}/booted.txt" "")
