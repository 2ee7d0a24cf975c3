# Builds the Debian package as its users would: a tree of its own configured like the package
# preset (terminfo as a shared library), then cpack -G DEB. The package tests take the .deb
# from WORK/cpack. UMASK, when set, is the umask everything runs under (another user's).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(DEFINED UMASK)
  set(as_user sh -c "umask ${UMASK} && exec \"$0\" \"$@\"")
else()
  set(as_user "")
endif()
execute_process(
  COMMAND ${as_user} "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/tree" -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DTEPIMOLA_BUILD_TESTS=OFF -DTEPIMOLA_STATIC_PROGRAMS=OFF -DTEPIMOLA_ARM64=ON
    -DTEPIMOLA_ARM32=ON -DTEPIMOLA_X86=ON
    -DTEPIMOLA_DEBIAN_BUILD_FLAGS=ON
    -DTEPIMOLA_PAYLOAD_FILE= -DTEPIMOLA_PAYLOAD_TEXT= -DTEPIMOLA_EXPECTED_LENGTH=
    -DTEPIMOLA_EXPECTED_CHECKSUM= -DTEPIMOLA_OUTPUT_NAME=TEPIMOLA.ZIP
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the package's tree failed:\n${out}")
endif()
execute_process(COMMAND ${as_user} "${CMAKE_COMMAND}" --build "${WORK}/tree"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the package's tree failed:\n${out}")
endif()
execute_process(
  COMMAND ${as_user} cpack -G DEB --config "${WORK}/tree/CPackConfig.cmake" -B "${WORK}/cpack"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB package "${WORK}/cpack/*.deb")
if(NOT result EQUAL 0 OR NOT package)
  message(FATAL_ERROR "cpack -G DEB failed:\n${out}")
endif()
