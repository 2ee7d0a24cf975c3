# Installs the built tree into a temporary prefix, then, with the installed commands found
# through PATH, packs a file and runs the packed program and the installed one, each in an
# empty directory: they need nothing of the build tree.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
foreach(installed bin/tepimola bin/tepimola-pack share/man/man1/tepimola.1.gz
                  share/man/man1/tepimola-pack.1.gz share/doc/tepimola/copyright)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "${installed} was not installed")
  endif()
endforeach()
# The pages as written, compressed.
foreach(page tepimola.1 tepimola-pack.1)
  execute_process(COMMAND gzip -dc "${prefix}/share/man/man1/${page}.gz"
    OUTPUT_FILE "${WORK}/${page}" RESULT_VARIABLE result)
  file(SHA256 "${WORK}/${page}" installed)
  file(SHA256 "${SOURCE}/packaging/${page}" written)
  if(NOT result EQUAL 0 OR NOT installed STREQUAL written)
    message(FATAL_ERROR "the installed ${page} is not the page in packaging/")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/check_installed_commands.cmake")
check_installed_commands("${prefix}/bin" "${WORK}" "${ARCHIVE}")
file(REMOVE_RECURSE "${WORK}")
