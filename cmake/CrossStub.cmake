# The stub for Linux on arm64, built from the same sources by Debian's cross compiler
# (cmake/aarch64-linux-gnu.cmake) in a tree of its own inside this build, for the packer to
# carry: TEPIMOLA_ARM64_STUB is then the stripped stub and TEPIMOLA_ARM64_STUB_TARGET the
# target that makes it. TEPIMOLA_ARM64 says whether to: AUTO (where the cross compiler and
# terminfo's arm64 archive are installed), ON (they must be) or OFF.
set(TEPIMOLA_ARM64 AUTO CACHE STRING "Carry the stub for Linux on arm64: AUTO, ON or OFF")
set(TEPIMOLA_ARM64_STUB "")
set(TEPIMOLA_ARM64_STUB_TARGET "")
set(TEPIMOLA_ARM64_MISSING "")
if(NOT TEPIMOLA_ARM64 STREQUAL "OFF" AND NOT TEPIMOLA_OWN_TARGET STREQUAL "linux-arm64"
   AND NOT CMAKE_CROSSCOMPILING)
  find_program(TEPIMOLA_ARM64_CXX aarch64-linux-gnu-g++)
  find_file(TEPIMOLA_ARM64_TERMINFO libtinfo.a PATHS /usr/lib/aarch64-linux-gnu NO_DEFAULT_PATH)
  if(NOT TEPIMOLA_ARM64_CXX)
    set(TEPIMOLA_ARM64_MISSING "no cross compiler for arm64 (g++-aarch64-linux-gnu)")
  elseif(NOT TEPIMOLA_ARM64_TERMINFO)
    set(TEPIMOLA_ARM64_MISSING "no terminfo archive for arm64 (libncurses-dev:arm64)")
  endif()
  if(TEPIMOLA_ARM64_MISSING AND TEPIMOLA_ARM64 STREQUAL "ON")
    message(FATAL_ERROR "TEPIMOLA_ARM64 is ON, but there is ${TEPIMOLA_ARM64_MISSING}")
  endif()
  if(NOT TEPIMOLA_ARM64_MISSING)
    include(ExternalProject)
    set(arm64_build "${PROJECT_BINARY_DIR}/arm64")
    ExternalProject_Add(tepimola_arm64_stub
      SOURCE_DIR "${PROJECT_SOURCE_DIR}"
      BINARY_DIR "${arm64_build}"
      CMAKE_GENERATOR "${CMAKE_GENERATOR}"
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
        -DTEPIMOLA_BUILD_TESTS=OFF
      BUILD_COMMAND "${CMAKE_COMMAND}" --build "${arm64_build}" --target tepimola_carried_stub
      BUILD_BYPRODUCTS "${arm64_build}/pack/stub/tepimola_stub"
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
    set(TEPIMOLA_ARM64_STUB "${arm64_build}/pack/stub/tepimola_stub")
    set(TEPIMOLA_ARM64_STUB_TARGET tepimola_arm64_stub)
  endif()
endif()
