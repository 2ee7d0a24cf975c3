# The tools a cross build runs on the build machine, the output name check, the payload maker
# and the DOS stub's seal: TEPIMOLA_HOST_TOOLS names a directory that holds them (the host build
# passes its own); empty, they are built here for the build machine first, from the same
# sources, with the build machine's stubs for the Windows packer (TEPIMOLA_HOST_STUBS, unless
# given). Sets TEPIMOLA_CHECK_OUTPUT_NAME, TEPIMOLA_MAKE_PAYLOAD, TEPIMOLA_SEAL_DOS_STUB and
# TEPIMOLA_HOST_TOOLS_TARGET (the target that builds them, or nothing).
set(TEPIMOLA_HOST_TOOLS "" CACHE PATH
    "Directory with check_output_name, make_payload and seal_dos_stub built for the build machine")
if(TEPIMOLA_HOST_TOOLS)
  set(host_tools "${TEPIMOLA_HOST_TOOLS}")
  set(TEPIMOLA_HOST_TOOLS_TARGET "")
else()
  include(ExternalProject)
  set(host_build "${CMAKE_BINARY_DIR}/host-tools")
  set(host_tools "${host_build}/tools")
  set(host_arguments -DCMAKE_BUILD_TYPE=Release -DTEPIMOLA_BUILD_TESTS=OFF)
  set(host_targets check_output_name make_payload seal_dos_stub)
  set(host_byproducts "${host_tools}/check_output_name" "${host_tools}/make_payload"
    "${host_tools}/seal_dos_stub")
  # For the Windows packer (TEPIMOLA_HOST_CARRIED_STUBS, pack/windows/packer.cmake), every stub
  # the build machine's packer carries but the Windows one: its build is configured now, so that
  # they are known (pack/CMakeLists.txt lists them in carried_stubs.txt), and builds them.
  if(TEPIMOLA_HOST_CARRIED_STUBS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${host_build}"
        -G "${CMAKE_GENERATOR}" ${host_arguments}
      RESULT_VARIABLE host_configured OUTPUT_QUIET)
    if(NOT host_configured EQUAL 0)
      message(FATAL_ERROR "The build for the build machine (${host_build}) could not be "
        "configured: ${host_configured}")
    endif()
    file(READ "${host_build}/pack/carried_stubs.txt" host_stubs)
    list(APPEND host_targets tepimola_carried_stubs)
    string(REPLACE "," ";" host_stub_list "${host_stubs}")
    foreach(entry IN LISTS host_stub_list)
      if(entry MATCHES "^[^=]+=(.+)$")
        list(APPEND host_byproducts "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(NOT TEPIMOLA_HOST_STUBS)
      set(TEPIMOLA_HOST_STUBS "${host_stubs}")
    endif()
  endif()
  ExternalProject_Add(tepimola_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host_build}"
    CMAKE_ARGS ${host_arguments}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${host_targets}
    BUILD_BYPRODUCTS ${host_byproducts}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(TEPIMOLA_HOST_TOOLS_TARGET tepimola_host_tools)
endif()
set(TEPIMOLA_CHECK_OUTPUT_NAME "${host_tools}/check_output_name")
set(TEPIMOLA_MAKE_PAYLOAD "${host_tools}/make_payload")
set(TEPIMOLA_SEAL_DOS_STUB "${host_tools}/seal_dos_stub")
