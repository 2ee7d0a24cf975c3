# The same sources give the same packed programs from every build: a second tree, configured
# as this one from a copy of the sources at another path, builds the packer and its stubs alone,
# later and with another SOURCE_DATE_EPOCH, and both packers pack the shipped archive for every
# target this one carries; the programs, and the packers themselves, must agree byte for byte. No
# stub of either tree may hold a path of either tree, as ASCII or as UTF-16.
#
# SOURCE, BUILD: this tree's sources and build; WORK: the second tree's place; PACKER: this
# build's packer; STUBS: its stubs as name=path pairs, each followed by a comma; ARCHIVE: the
# file packed; GENERATOR, BUILD_TYPE, C_FLAGS, CXX_FLAGS, LINKER_FLAGS, WARNINGS, DEBIAN_FLAGS,
# DOS: how this tree was configured; CROSS: its TEPIMOLA_<processor>=<value> of the stubs for
# other processors.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(cross_options "")
foreach(option IN LISTS CROSS)
  list(APPEND cross_options "-D${option}")
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/copy_sources.cmake")
copy_sources("${SOURCE}" "${BUILD}" "${WORK}/source" source)

set(tree "${WORK}/tree")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=946684800
    "${CMAKE_COMMAND}" -S "${source}" -B "${tree}" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS}
    -DTEPIMOLA_DEBIAN_BUILD_FLAGS=${DEBIAN_FLAGS} -DTEPIMOLA_BUILD_TESTS=OFF
    ${cross_options} -DTEPIMOLA_DOS=${DOS}
    -DTEPIMOLA_PAYLOAD_FILE= -DTEPIMOLA_PAYLOAD_TEXT= -DTEPIMOLA_EXPECTED_LENGTH=
    -DTEPIMOLA_EXPECTED_CHECKSUM= -DTEPIMOLA_OUTPUT_NAME=TEPIMOLA.ZIP
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the second tree failed:\n${out}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=946684800
    "${CMAKE_COMMAND}" --build "${tree}" --target tepimola-pack
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the second tree's packer failed:\n${out}")
endif()
set(second_packer "${tree}/pack/tepimola-pack")

# Whether the bytes of `file` hold `text` as ASCII or as UTF-16 (little-endian), at a whole byte.
function(holds_text file text out)
  file(READ "${file}" bytes HEX)
  string(HEX "${text}" ascii)
  string(REGEX REPLACE "(..)" "\\100" utf16 "${ascii}")
  foreach(needle IN ITEMS "${ascii}" "${utf16}")
    set(rest "${bytes}")
    set(skipped 0)
    string(FIND "${rest}" "${needle}" at)
    while(NOT at EQUAL -1)
      math(EXPR odd "(${skipped} + ${at}) % 2")
      if(odd EQUAL 0)
        set(${out} ON PARENT_SCOPE)
        return()
      endif()
      math(EXPR at "${at} + 1")
      math(EXPR skipped "${skipped} + ${at}")
      string(SUBSTRING "${rest}" ${at} -1 rest)
      string(FIND "${rest}" "${needle}" at)
    endwhile()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()

set(paths "${SOURCE}" "${BUILD}" "${WORK}")
list(REMOVE_DUPLICATES paths)
string(REPLACE "," ";" stubs "${STUBS}")
set(failures "")
set(compared 0)
foreach(entry IN LISTS stubs)
  if(entry STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "^([^=]+)=(.*)$" match "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(stub "${CMAKE_MATCH_2}")
  string(FIND "${stub}" "${BUILD}/" inside)
  if(NOT inside EQUAL 0)
    message(STATUS "${name}: the stub ${stub} was not built here; its program is still compared")
    set(second_stub "")
  else()
    string(LENGTH "${BUILD}" length)
    string(SUBSTRING "${stub}" ${length} -1 relative)
    set(second_stub "${tree}${relative}")
  endif()
  foreach(file IN ITEMS "${stub}" "${second_stub}")
    if(file STREQUAL "")
      continue()
    endif()
    foreach(path IN LISTS paths)
      holds_text("${file}" "${path}" held)
      if(held)
        string(APPEND failures "the ${name} stub ${file} holds the path ${path}\n")
      endif()
    endforeach()
  endforeach()
  if(second_stub)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${stub}" "${second_stub}"
      RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      string(APPEND failures "the ${name} stubs differ: ${stub} and ${second_stub}\n")
    endif()
  endif()

  # Both packers pack the same file for the target; the programs must be the same bytes. Each
  # goes to a directory of its own under the same name, which a Windows program carries.
  file(MAKE_DIRECTORY "${WORK}/first" "${WORK}/second")
  foreach(packer IN ITEMS "${PACKER}" "${second_packer}")
    if(packer STREQUAL PACKER)
      set(output "${WORK}/first/${name}")
    else()
      set(output "${WORK}/second/${name}")
    endif()
    get_filename_component(output_directory "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${output_directory}")
    execute_process(COMMAND "${packer}" --target ${name} --name TEPIMOLA.ZIP "${ARCHIVE}" "${output}"
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${packer} --target ${name} failed (${result}):\n${out}")
    endif()
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${WORK}/first/${name}" "${WORK}/second/${name}"
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    string(APPEND failures "the programs packed for ${name} differ: "
                           "${WORK}/first/${name} and ${WORK}/second/${name}\n")
  else()
    file(SIZE "${WORK}/first/${name}" size)
    message(STATUS "${name}: the packed programs agree, ${size} bytes")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
if(compared EQUAL 0)
  message(FATAL_ERROR "no stub to compare")
endif()
# The packers too, which carry the stubs: the tests built in this tree put nothing into its packer.
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PACKER}" "${second_packer}"
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  string(APPEND failures "the packers differ: ${PACKER} and ${second_packer}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}the second tree is left in ${WORK}")
endif()
file(REMOVE_RECURSE "${WORK}")
