# Configures and builds the program with another payload through the cache variables, then runs
# it and checks its verdict and output file.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release -DTEPIMOLA_BUILD_TESTS=OFF
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DTEPIMOLA_PAYLOAD_TEXT=${TEXT}" -DTEPIMOLA_EXPECTED_LENGTH=8 -DTEPIMOLA_EXPECTED_CHECKSUM=251
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target tepimola
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building failed")
endif()
execute_process(COMMAND "${WORK}/build/tepimola" WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE result OUTPUT_FILE "${WORK}/stdout" INPUT_FILE /dev/null)
file(READ "${WORK}/stdout" output HEX)
# " :) Ok!" and CR LF at the end of the stream.
if(NOT result EQUAL 0 OR NOT output MATCHES "203a29204f6b210d0a$")
  message(FATAL_ERROR "the program printed ${output} and ended with ${result}")
endif()
file(SIZE "${WORK}/run/TEPIMOLA.ZIP" size)
if(NOT size EQUAL 8)
  message(FATAL_ERROR "TEPIMOLA.ZIP holds ${size} bytes, not 8")
endif()
