# The manual pages as mandoc's linter and man's own formatter see them: no warning from either.
foreach(page tepimola.1 tepimola-pack.1)
  execute_process(COMMAND mandoc -T lint -W warning "${SOURCE}/packaging/${page}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint finds fault with ${page}:\n${out}")
  endif()
  execute_process(COMMAND man --warnings -l "${SOURCE}/packaging/${page}"
    RESULT_VARIABLE result OUTPUT_VARIABLE rendered ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "" OR NOT rendered MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man -l does not render ${page} cleanly:\n${out}")
  endif()
endforeach()
