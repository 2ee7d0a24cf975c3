# Each of PROGRAMS (a list) is a static program: readelf finds no program interpreter in its
# program headers and no needed library in its dynamic section (a position-independent static
# program has a dynamic section for its own relocations, never a NEEDED entry). READELF reads
# them, whatever processor they are for.
if(NOT EXISTS "${READELF}")
  message("skipped: no readelf to read the programs' headers")
  return()
endif()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${READELF}" -d -l "${program}" OUTPUT_VARIABLE headers
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf -d -l ${program} failed: ${result}")
  endif()
  if(NOT headers MATCHES "Program Headers:")
    message(FATAL_ERROR "readelf found no program headers in ${program}")
  endif()
  if(headers MATCHES "INTERP" OR headers MATCHES "Requesting program interpreter")
    message(FATAL_ERROR "${program} names a program interpreter")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${headers}")
  if(needed)
    message(FATAL_ERROR "${program} needs shared libraries: ${needed}")
  endif()
  message("${program}: static, no interpreter, no needed library")
endforeach()
