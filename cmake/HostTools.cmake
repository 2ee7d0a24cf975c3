# The tools a cross build runs on the build machine, the output name check, the payload maker
# and the DOS stub's seal: TEPIMOLA_HOST_TOOLS names a directory that holds them (the host build
# passes its own); empty, they are built here for the build machine first, from the same
# sources. Sets TEPIMOLA_CHECK_OUTPUT_NAME, TEPIMOLA_MAKE_PAYLOAD, TEPIMOLA_SEAL_DOS_STUB and
# TEPIMOLA_HOST_TOOLS_TARGET (the target that builds them, or nothing).
set(TEPIMOLA_HOST_TOOLS "" CACHE PATH
    "Directory with check_output_name, make_payload and seal_dos_stub built for the build machine")
if(TEPIMOLA_HOST_TOOLS)
  set(host_tools "${TEPIMOLA_HOST_TOOLS}")
  set(TEPIMOLA_HOST_TOOLS_TARGET "")
else()
  include(ExternalProject)
  set(host_tools "${CMAKE_BINARY_DIR}/host-tools/tools")
  ExternalProject_Add(tepimola_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/host-tools"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTEPIMOLA_BUILD_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target check_output_name make_payload
      seal_dos_stub
    BUILD_BYPRODUCTS "${host_tools}/check_output_name" "${host_tools}/make_payload"
      "${host_tools}/seal_dos_stub"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(TEPIMOLA_HOST_TOOLS_TARGET tepimola_host_tools)
endif()
set(TEPIMOLA_CHECK_OUTPUT_NAME "${host_tools}/check_output_name")
set(TEPIMOLA_MAKE_PAYLOAD "${host_tools}/make_payload")
set(TEPIMOLA_SEAL_DOS_STUB "${host_tools}/seal_dos_stub")
