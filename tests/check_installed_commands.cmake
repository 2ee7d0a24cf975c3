# check_installed_commands(<bin> <work> <archive>): with <bin> first in PATH, packs <archive>
# with tepimola-pack and runs the packed program and tepimola, each in an empty directory of
# its own under <work>; each must write the archive and say Ok.
function(check_installed_commands bin work archive)
  file(MAKE_DIRECTORY "${work}/packed_run" "${work}/shipped_run")
  execute_process(
    COMMAND sh -c "PATH=\"$1:$PATH\" && exec tepimola-pack --name OUT.ZIP \"$2\" \"$3\""
      sh "${bin}" "${archive}" "${work}/packed"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed tepimola-pack failed (${result}): ${errors}")
  endif()
  _run_and_compare("${work}/packed" "${work}/packed_run" OUT.ZIP "${archive}")
  execute_process(COMMAND sh -c "PATH=\"$1:$PATH\" && command -v tepimola" sh "${bin}"
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT found STREQUAL "${bin}/tepimola")
    message(FATAL_ERROR "PATH finds tepimola at '${found}'")
  endif()
  _run_and_compare("${found}" "${work}/shipped_run" TEPIMOLA.ZIP "${archive}")
endfunction()

function(_run_and_compare program directory name archive)
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${directory}"
    INPUT_FILE /dev/null OUTPUT_FILE "${directory}.stdout" RESULT_VARIABLE result)
  file(READ "${directory}.stdout" output HEX)
  if(NOT result EQUAL 0 OR NOT output MATCHES "203a29204f6b210d0a$")
    message(FATAL_ERROR "${program} printed ${output} and ended with ${result}")
  endif()
  file(GLOB written RELATIVE "${directory}" "${directory}/*")
  file(SHA256 "${archive}" expected)
  file(SHA256 "${directory}/${name}" got)
  if(NOT written STREQUAL name OR NOT got STREQUAL expected)
    message(FATAL_ERROR "${program} left '${written}' rather than ${name} holding the archive")
  endif()
endfunction()
