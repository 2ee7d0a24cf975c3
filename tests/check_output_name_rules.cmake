# The build's output name check by the system it builds for (--target, as the Windows and DOS
# builds give it): the same name taken for one system and refused for another, with one line
# naming the rule, status 1 and no header written.
# -DCHECK=<check_output_name> -DWORK=<scratch directory>

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# <system> <name> <the line's part, or empty when the name is taken>
function(expect system name refusal)
  set(header "${WORK}/output_name.h")
  file(REMOVE "${header}")
  set(target "")
  if(system)
    set(target --target "${system}")
  endif()
  execute_process(COMMAND "${CHECK}" ${target} "${name}" "${header}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0 OR NOT EXISTS "${header}")
      message(FATAL_ERROR "'${name}' for '${system}' was refused (${status}):\n${errors}")
    endif()
    return()
  endif()
  string(FIND "${errors}" "${refusal}" at)
  string(REGEX MATCHALL "\n" ends "${errors}")
  list(LENGTH ends lines)
  if(NOT status EQUAL 1 OR at EQUAL -1 OR NOT lines EQUAL 1 OR EXISTS "${header}")
    message(FATAL_ERROR "'${name}' for '${system}': status ${status}, ${lines} lines:\n${errors}")
  endif()
endfunction()

expect("" "CON .txt" "")
expect(windows "CON .txt"
  "check_output_name: a Windows program cannot write the output name \"CON .txt\": it names the device CON")
expect(windows "conin$.txt" "it names the device CONIN$")
expect(windows "COM¹" "it names the device COM¹")
expect(windows "COM0" "")
expect(windows "Grüße 1.txt" "")
expect(dos "Grüße 1.txt" "a DOS program cannot write the output name \"Grüße 1.txt\": it holds \"ü\"")
expect(dos "A B.TXT" "it holds a space")
expect(dos "fehler.txt" "")
