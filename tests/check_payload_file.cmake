# Builds the program around another payload text through TEPIMOLA_PAYLOAD_TEXT and its two
# constants; then around any file through TEPIMOLA_PAYLOAD_FILE and TEPIMOLA_OUTPUT_NAME, runs
# it, changes the file and checks that the build follows; goes back to the shipped program with
# the release preset; with LARGEST builds and runs a program of the largest file, 2 GiB - 1
# bytes; then checks the refusals: a name the program would refuse, a file too large for the
# byte counter, a non-empty text whose expected length is 0.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
set(build "${WORK}/build")

function(configure expect_success)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}" -G "${GENERATOR}"
      -DCMAKE_BUILD_TYPE=Release -DTEPIMOLA_BUILD_TESTS=OFF
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(output "${out}" PARENT_SCOPE)
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with ${ARGN} failed:\n${out}")
  elseif(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "configuring with ${ARGN} did not fail")
  endif()
endfunction()

function(build expect_success)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target tepimola
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(output "${out}" PARENT_SCOPE)
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "building failed:\n${out}")
  elseif(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "building did not fail")
  endif()
endfunction()

# Runs the program and checks that its verdict is Ok: " :) Ok!" and CR LF end the stream.
function(run_ok)
  execute_process(COMMAND "${build}/tepimola" WORKING_DIRECTORY "${WORK}/run"
    RESULT_VARIABLE result OUTPUT_FILE "${WORK}/stdout" INPUT_FILE /dev/null)
  file(READ "${WORK}/stdout" output HEX)
  if(NOT result EQUAL 0 OR NOT output MATCHES "203a29204f6b210d0a$")
    message(FATAL_ERROR "the program printed ${output} and ended with ${result}")
  endif()
endfunction()

# Runs the program and checks that OUT.BIN holds the input and the verdict is Ok.
function(run_and_compare input)
  run_ok()
  file(SHA256 "${input}" expected)
  file(SHA256 "${WORK}/run/OUT.BIN" written)
  if(NOT expected STREQUAL written)
    message(FATAL_ERROR "OUT.BIN is not the payload file")
  endif()
  if(EXISTS "${WORK}/run/TEPIMOLA.ZIP")
    message(FATAL_ERROR "the program wrote TEPIMOLA.ZIP as well")
  endif()
endfunction()

# A text whose lines hold carriage returns, NULs and codes above the alphabet.
configure(TRUE "-DTEPIMOLA_PAYLOAD_TEXT=${TEXT}" -DTEPIMOLA_EXPECTED_LENGTH=8
  -DTEPIMOLA_EXPECTED_CHECKSUM=251)
build(TRUE)
run_ok()
file(READ "${WORK}/run/TEPIMOLA.ZIP" written HEX)
if(NOT written STREQUAL "a35b5600315a0000")
  message(FATAL_ERROR "TEPIMOLA.ZIP holds ${written}")
endif()
file(REMOVE "${WORK}/run/TEPIMOLA.ZIP")

# Any bytes, a length that is no multiple of four.
string(RANDOM LENGTH 5001 RANDOM_SEED 5 payload)
file(WRITE "${WORK}/input.bin" "${payload}\r\n\n")
configure(TRUE "-DTEPIMOLA_PAYLOAD_FILE=${WORK}/input.bin" -DTEPIMOLA_OUTPUT_NAME=OUT.BIN)
build(TRUE)
run_and_compare("${WORK}/input.bin")

# Changing the file is enough: the next build encodes it again.
file(WRITE "${WORK}/input.bin" "another payload")
build(TRUE)
run_and_compare("${WORK}/input.bin")

# The way back: the release preset alone gives the shipped program again, its name included,
# whatever the tree was configured with before.
execute_process(
  COMMAND "${CMAKE_COMMAND}" --preset release -B "${build}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with the release preset failed:\n${out}")
endif()
build(TRUE)
file(REMOVE "${WORK}/run/OUT.BIN")
run_ok()
file(SHA256 "${ARCHIVE}" expected)
file(SHA256 "${WORK}/run/TEPIMOLA.ZIP" written)
if(NOT expected STREQUAL written OR EXISTS "${WORK}/run/OUT.BIN")
  message(FATAL_ERROR "the release preset did not give the shipped program back")
endif()
file(REMOVE "${WORK}/run/TEPIMOLA.ZIP")

configure(TRUE "-DTEPIMOLA_OUTPUT_NAME=A:B.ZIP")
build(FALSE)
if(NOT output MATCHES "would refuse the output name \"A:B.ZIP\"")
  message(FATAL_ERROR "no clear message for a refused name:\n${output}")
endif()
# A device of Windows is no file there, whatever follows its dot.
configure(TRUE "-DTEPIMOLA_OUTPUT_NAME=Lpt1.txt")
build(FALSE)
if(NOT output MATCHES "\"Lpt1.txt\" is kept from programs for every system, Linux too: it names a device of Windows")
  message(FATAL_ERROR "no clear message for a device name:\n${output}")
endif()

# The file goes into the directory the program is started in, never elsewhere.
configure(TRUE "-DTEPIMOLA_OUTPUT_NAME=/etc/passwd")
build(FALSE)
if(NOT output MATCHES "\"/etc/passwd\" \\(error 64\\): it starts at the root")
  message(FATAL_ERROR "no clear message for a name from the root:\n${output}")
endif()
# A name with a directory part: the program writes into the directory it is started in alone.
configure(TRUE "-DTEPIMOLA_OUTPUT_NAME=sub/OUT.BIN")
build(FALSE)
if(NOT output MATCHES "\"sub/OUT.BIN\" \\(error 64\\): it has a directory part")
  message(FATAL_ERROR "no clear message for a name with a directory part:\n${output}")
endif()

# Sparse files: only their size matters here.
execute_process(COMMAND truncate -s 2147483648 "${WORK}/two_gib.bin")
configure(FALSE "-DTEPIMOLA_PAYLOAD_FILE=${WORK}/two_gib.bin" -DTEPIMOLA_OUTPUT_NAME=OUT.BIN)
if(NOT output MATCHES "2147483648 bytes; a payload holds at most 2147483647 bytes")
  message(FATAL_ERROR "no clear message for a file too large:\n${output}")
endif()
execute_process(COMMAND truncate -s 2147483647 "${WORK}/largest.bin")
if(LARGEST)
  # The largest file, built and run for real: packed at build time into a program of about
  # 2.5 GiB of text, which writes all 2 GiB - 1 bytes with the bar to its last cell.
  configure(TRUE "-DTEPIMOLA_PAYLOAD_FILE=${WORK}/largest.bin" -DTEPIMOLA_OUTPUT_NAME=OUT.BIN)
  build(TRUE)
  # A redraw after each of its 42 million lines: about a gigabyte of stream, of which the end
  # shows the last redraw, exactly 50 cells, and the verdict.
  execute_process(COMMAND "${build}/tepimola" COMMAND tail -c 80
    WORKING_DIRECTORY "${WORK}/run" RESULTS_VARIABLE results OUTPUT_FILE "${WORK}/stdout"
    INPUT_FILE /dev/null)
  file(REMOVE "${build}/tepimola")
  file(READ "${WORK}/stdout" output HEX)
  string(REPEAT "db" 50 full_bar)
  if(NOT results STREQUAL "0;0" OR NOT output MATCHES "0d0a${full_bar}203a29204f6b210d0a$")
    message(FATAL_ERROR "the largest program's stream ended in ${output}; it ended with ${results}")
  endif()
  file(SIZE "${WORK}/run/OUT.BIN" written)
  execute_process(COMMAND cmp "${WORK}/largest.bin" "${WORK}/run/OUT.BIN" RESULT_VARIABLE result)
  file(REMOVE "${WORK}/run/OUT.BIN")
  if(NOT written EQUAL 2147483647 OR NOT result EQUAL 0)
    message(FATAL_ERROR "the largest program wrote ${written} bytes, not the file")
  endif()
else()
  configure(TRUE "-DTEPIMOLA_PAYLOAD_FILE=${WORK}/largest.bin")
endif()

configure(FALSE -DTEPIMOLA_PAYLOAD_FILE= "-DTEPIMOLA_PAYLOAD_TEXT=${TEXT}"
  -DTEPIMOLA_EXPECTED_LENGTH=0 -DTEPIMOLA_EXPECTED_CHECKSUM=0)
if(NOT output MATCHES "needs an expected length of 1 or more")
  message(FATAL_ERROR "no clear message for an expected length of 0:\n${output}")
endif()
configure(FALSE -DTEPIMOLA_PAYLOAD_FILE= "-DTEPIMOLA_PAYLOAD_TEXT=${TEXT}"
  -DTEPIMOLA_EXPECTED_LENGTH= -DTEPIMOLA_EXPECTED_CHECKSUM=)
if(NOT output MATCHES "TEPIMOLA_PAYLOAD_TEXT needs its two constants")
  message(FATAL_ERROR "no clear message for a text without its constants:\n${output}")
endif()
# A text that could decode past the byte counter: refused by its size.
execute_process(COMMAND truncate -s 2147483648 "${WORK}/two_gib.txt")
configure(FALSE -DTEPIMOLA_PAYLOAD_FILE= "-DTEPIMOLA_PAYLOAD_TEXT=${WORK}/two_gib.txt"
  -DTEPIMOLA_EXPECTED_LENGTH=1 -DTEPIMOLA_EXPECTED_CHECKSUM=0)
# CMake wraps the message where the path's length puts the line ends.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(NOT flat MATCHES "payload text" OR
   NOT flat MATCHES "2147483648 bytes; a payload holds at most 2147483647 bytes")
  message(FATAL_ERROR "no clear message for a text too large:\n${output}")
endif()
file(REMOVE "${WORK}/two_gib.txt")
file(REMOVE_RECURSE "${WORK}")
