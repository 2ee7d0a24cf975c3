# The stubs for Linux on other processors, each built from the same sources by a compiler for
# that processor (the toolchain file cmake/<toolchain>.cmake) in a tree of its own inside this
# build, for the packer to carry.
#
# tepimola_cross_stub(<target> <summary> TOOLCHAIN <toolchain> COMPILER <program> <package>
#                     ARCHIVES <archive> <package> [<archive> <package>...])
# adds one: <target> is the packer's name for it (linux-arm64), <summary> its line in the
# packer's --help; the compiler must find each static archive, which the
# package named after it installs. TEPIMOLA_<ID> (linux-arm64: TEPIMOLA_ARM64) says whether to
# build it: AUTO (where all of it is installed), ON (it must be) or OFF. Where it is built,
# <target> is appended to TEPIMOLA_CROSS_STUBS, and TEPIMOLA_STUB_<target>,
# TEPIMOLA_STUB_TARGET_<target> and TEPIMOLA_SUMMARY_<target> are the stripped stub, the target
# that makes it and its summary. TEPIMOLA_CROSS_OPTIONS gathers each TEPIMOLA_<ID>=<value>, for
# a tree configured alike.
function(tepimola_cross_stub name summary)
  cmake_parse_arguments(PARSE_ARGV 2 cross "" "TOOLCHAIN" "COMPILER;ARCHIVES")
  string(REGEX REPLACE "^linux-" "" id "${name}")
  string(TOUPPER "${id}" id)
  string(MAKE_C_IDENTIFIER "TEPIMOLA_${id}" option)
  set(${option} AUTO CACHE STRING "Carry the stub for ${summary}: AUTO, ON or OFF")
  set(TEPIMOLA_CROSS_OPTIONS ${TEPIMOLA_CROSS_OPTIONS} "${option}=${${option}}" PARENT_SCOPE)
  # A tree for another processor makes that processor's stub alone; this system's own stub is
  # the build's.
  if(${option} STREQUAL "OFF" OR TEPIMOLA_OWN_TARGET STREQUAL name OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  list(GET cross_COMPILER 0 compiler)
  list(GET cross_COMPILER 1 compiler_package)
  find_program(${option}_CXX ${compiler})
  set(missing "")
  if(NOT ${option}_CXX)
    set(missing "no compiler for ${name} (${compiler_package})")
  else()
    set(archives ${cross_ARCHIVES})
    while(archives AND NOT missing)
      list(POP_FRONT archives archive package)
      execute_process(COMMAND "${${option}_CXX}" -print-file-name=${archive}
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        set(missing "no ${archive} for ${name} (${package})")
      endif()
    endwhile()
  endif()
  if(missing)
    if(${option} STREQUAL "ON")
      message(FATAL_ERROR "${option} is ON, but there is ${missing}")
    endif()
    message(STATUS "${name}: not carried, ${missing}")
    return()
  endif()
  include(ExternalProject)
  set(build "${PROJECT_BINARY_DIR}/${name}")
  string(MAKE_C_IDENTIFIER "tepimola_${name}_stub" maker)
  ExternalProject_Add(${maker}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${build}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${cross_TOOLCHAIN}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
      -DTEPIMOLA_BUILD_TESTS=OFF
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${build}" --target tepimola_carried_stub
    BUILD_BYPRODUCTS "${build}/pack/stub/tepimola_stub"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(TEPIMOLA_CROSS_STUBS ${TEPIMOLA_CROSS_STUBS} ${name} PARENT_SCOPE)
  set(TEPIMOLA_STUB_${name} "${build}/pack/stub/tepimola_stub" PARENT_SCOPE)
  set(TEPIMOLA_STUB_TARGET_${name} ${maker} PARENT_SCOPE)
  set(TEPIMOLA_SUMMARY_${name} "${summary}" PARENT_SCOPE)
endfunction()
