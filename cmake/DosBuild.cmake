# The DOS programs, built by the dos toolchain (services/system/dos/toolchain.cmake: Debian's
# clang with its 16-bit code, the i386 C++ headers of lib32stdc++-12-dev and libc6-dev-i386) in
# a tree of their own inside this build: the packer's stub for --target dos (STUB.EXE) always,
# and with TEPIMOLA_DOS_TESTS the program and the test programs the DOS tests run under DOSBox.
# TEPIMOLA_DOS says whether to: AUTO (where clang and the headers are installed), ON (they must
# be: the ci and package presets) or OFF. Sets TEPIMOLA_DOS_STUB and TEPIMOLA_DOS_STUB_TARGET
# for the packer, TEPIMOLA_DOS_MISSING to why nothing is built.
set(TEPIMOLA_DOS AUTO CACHE STRING "Build the DOS programs and carry the DOS stub: AUTO, ON or OFF")
set(TEPIMOLA_DOS_BUILD "${CMAKE_BINARY_DIR}/dos")
set(TEPIMOLA_DOS_STUB "")
set(TEPIMOLA_DOS_STUB_TARGET "")
set(TEPIMOLA_DOS_MISSING "")
if(TEPIMOLA_DOS STREQUAL "OFF")
  set(TEPIMOLA_DOS_MISSING "the build was configured with TEPIMOLA_DOS off")
elseif(CMAKE_CROSSCOMPILING)
  # A tree that makes another processor's stub for this build's packer (cmake/CrossStub.cmake).
  set(TEPIMOLA_DOS_MISSING "a cross build makes no DOS programs")
else()
  find_program(TEPIMOLA_CLANG_FOR_DOS clang++)
  find_file(TEPIMOLA_I386_CXX_CONFIG c++config.h PATHS /usr/include/x86_64-linux-gnu/c++/12/32/bits
            NO_DEFAULT_PATH)
  find_file(TEPIMOLA_I386_C_HEADERS stubs-32.h PATHS /usr/include/x86_64-linux-gnu/gnu
            NO_DEFAULT_PATH)
  if(NOT TEPIMOLA_CLANG_FOR_DOS)
    set(TEPIMOLA_DOS_MISSING "no clang++ for the DOS programs' 16-bit code (clang)")
  elseif(NOT TEPIMOLA_I386_CXX_CONFIG OR NOT TEPIMOLA_I386_C_HEADERS)
    set(TEPIMOLA_DOS_MISSING
        "no i386 C and C++ headers for the DOS programs (lib32stdc++-12-dev, libc6-dev-i386)")
  endif()
  if(TEPIMOLA_DOS_MISSING AND TEPIMOLA_DOS STREQUAL "ON")
    message(FATAL_ERROR "TEPIMOLA_DOS is ON, but there is ${TEPIMOLA_DOS_MISSING}")
  endif()
endif()

if(NOT TEPIMOLA_DOS_MISSING)
  include(ExternalProject)
  if(TEPIMOLA_BUILD_TESTS AND TEPIMOLA_DOS_TESTS)
    # Everything, with the tests' variants; the program's payload is made by this build's tools.
    set(dos_test_arguments -DTEPIMOLA_DOS_TEST_PROGRAMS=ON -DTEPIMOLA_VARIANT_TEXTS=${variants})
    set(dos_build_command "${CMAKE_COMMAND}" --build "${TEPIMOLA_DOS_BUILD}")
    set(dos_tools check_output_name make_payload seal_dos_stub)
  else()
    set(dos_test_arguments "")
    set(dos_build_command "${CMAKE_COMMAND}" --build "${TEPIMOLA_DOS_BUILD}" --target tepimola_stub)
    set(dos_tools seal_dos_stub)
  endif()
  ExternalProject_Add(tepimola_dos
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${TEPIMOLA_DOS_BUILD}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/services/system/dos/toolchain.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      -DTEPIMOLA_BUILD_TESTS=OFF
      -DTEPIMOLA_HOST_TOOLS=${CMAKE_BINARY_DIR}/tools
      ${dos_test_arguments}
    BUILD_COMMAND ${dos_build_command}
    BUILD_BYPRODUCTS "${TEPIMOLA_DOS_BUILD}/STUB.EXE"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # This build's tools, made further on (tools/).
  if(dos_tools)
    add_dependencies(tepimola_dos ${dos_tools})
  endif()
  set(TEPIMOLA_DOS_STUB "${TEPIMOLA_DOS_BUILD}/STUB.EXE")
  set(TEPIMOLA_DOS_STUB_TARGET tepimola_dos)
endif()
