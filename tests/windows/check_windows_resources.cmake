# The Windows program and the one the packer carries (PROGRAM, STUB) each carry a manifest and
# version information: read back from their files with mingw-w64's windres (WINDRES), and held
# to the project's VERSION (FILE_VERSION in four parts).
if(NOT WINDOWS_MISSING STREQUAL "")
  message("skipped: ${WINDOWS_MISSING}")
  return()
endif()
string(REPLACE "." ", " version_commas "${FILE_VERSION}")
foreach(program "${PROGRAM}" "${STUB}")
  execute_process(COMMAND "${WINDRES}" -J coff -O rc -i "${program}" OUTPUT_VARIABLE resources
    ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WINDRES} could not read the resources of ${program}: ${errors}")
  endif()
  foreach(expected
      "1 24 /\\* RT_MANIFEST \\*/"
      "requestedExecutionLevel level=\"\"asInvoker\"\" uiAccess=\"\"false\"\""
      # Windows 7, 8, 8.1, 10 and 11
      "supportedOS Id=\"\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"\""
      "supportedOS Id=\"\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"\""
      "supportedOS Id=\"\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"\""
      "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\""
      ">true</longPathAware>"
      "1 VERSIONINFO"
      "FILEVERSION ${version_commas}\n"
      "PRODUCTVERSION ${version_commas}\n"
      "version=\"\"${FILE_VERSION}\"\""
      "FILETYPE 0x1\n"
      "VALUE \"ProductName\", \"TEPIMOLA\""
      "VALUE \"ProductVersion\", \"${VERSION}\""
      "VALUE \"FileVersion\", \"${VERSION}\""
      "VALUE \"FileDescription\", \"TEPIMOLA: [^\"]+\""
      "VALUE \"CompanyName\", \"The TEPIMOLA developers\""
      "VALUE \"LegalCopyright\", \"Copyright \\(C\\) [0-9]+ The TEPIMOLA developers\""
      "VALUE \"Translation\", 0x409, 1200")
    if(NOT resources MATCHES "${expected}")
      message(FATAL_ERROR "${program}: no \"${expected}\" in its resources:\n${resources}")
    endif()
  endforeach()
endforeach()
