# Checks the Debian package that make_package.cmake made in PACKAGE_DIR: its fields and files,
# then unpacks it into a temporary root (dpkg -x), packs ARCHIVE for each of TARGETS (what this
# build's packer carries) and runs the commands from there as if installed; as a test of its
# own (LINTIAN set), lets lintian judge the package: no errors.
file(GLOB package "${PACKAGE_DIR}/*.deb")
if(NOT package)
  message(FATAL_ERROR "no package in ${PACKAGE_DIR}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

if(LINTIAN)
  # Every tag, the informational and pedantic ones included, is shown; errors fail, and so does
  # any tag on how the programs were built (hardening-*).
  execute_process(COMMAND lintian -I --pedantic --fail-on error "${package}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian found errors in the package")
  endif()
  if(out MATCHES "hardening-")
    message(FATAL_ERROR "lintian finds the programs built without Debian's hardening flags")
  endif()
  return()
endif()

execute_process(COMMAND dpkg-deb --field "${package}" Package Depends
  OUTPUT_VARIABLE fields RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT fields MATCHES "Package: tepimola\n" OR
   NOT fields MATCHES "Depends: [^\n]*libc6 \\(>= [0-9.]+\\)" OR
   NOT fields MATCHES "Depends: [^\n]*libtinfo6")
  message(FATAL_ERROR "the package's fields are not as expected:\n${fields}")
endif()
set(root "${WORK}/root")
execute_process(COMMAND dpkg -x "${package}" "${root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed")
endif()
foreach(installed usr/bin/tepimola usr/bin/tepimola-pack usr/share/man/man1/tepimola.1.gz
                  usr/share/man/man1/tepimola-pack.1.gz usr/share/doc/tepimola/copyright
                  usr/share/doc/tepimola/changelog.gz usr/share/lintian/overrides/tepimola)
  if(NOT EXISTS "${root}/${installed}")
    message(FATAL_ERROR "the package does not hold ${installed}")
  endif()
endforeach()

# The package's packer carries every stub this build's does: a program packed for each target
# is found intact.
set(programs "")
foreach(target IN LISTS TARGETS)
  execute_process(
    COMMAND "${root}/usr/bin/tepimola-pack" --target ${target} --name TEPIMOLA.ZIP "${ARCHIVE}"
            "${WORK}/${target}.EXE"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the package's tepimola-pack packs nothing for ${target}: ${errors}")
  endif()
  list(APPEND programs "${WORK}/${target}.EXE")
endforeach()
if(NOT programs)
  message(FATAL_ERROR "no target to pack for")
endif()
execute_process(COMMAND "${root}/usr/bin/tepimola-pack" --check ${programs}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the package's programs are not intact:\n${out}")
endif()
file(REMOVE ${programs})

include("${CMAKE_CURRENT_LIST_DIR}/check_installed_commands.cmake")
check_installed_commands("${root}/usr/bin" "${WORK}" "${ARCHIVE}")
file(REMOVE_RECURSE "${WORK}")
