# The program asks the loader for the C library alone (and the loader itself, for thread-local
# storage): the C++ runtime and terminfo are linked in. Reads PROGRAM with READELF.
if(NOT EXISTS "${READELF}")
  message("skipped: no readelf to read the program's dynamic section")
  return()
endif()
execute_process(COMMAND "${READELF}" -d -l "${PROGRAM}" OUTPUT_VARIABLE headers
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf -d -l ${PROGRAM} failed: ${result}")
endif()
if(NOT headers MATCHES "Requesting program interpreter: [^]\n]*/([^]/\n]+)\\]")
  message(FATAL_ERROR "${PROGRAM} names no program interpreter")
endif()
set(loader "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" entries "${headers}")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\].*" "\\1" name "${entry}")
  if(NOT name MATCHES "^libc\\.so(\\.[0-9]+)?$" AND NOT name STREQUAL loader)
    message(FATAL_ERROR "the program needs ${name}; only the C library and ${loader} were "
                        "expected")
  endif()
endforeach()
