# The Windows program, cross-compiled inside this build with mingw-w64 (the same sources, the
# windows preset's settings, warnings as errors), for the packer's Windows target and the tests
# under Wine: built with this build's own output name check and payload maker, in
# build/.../windows; in a test build with the tests' variant payloads and the Windows half's own
# tests too. Without mingw-w64 nothing is built, the packer has no Windows target and the tests
# skip, saying why.
set(windows_build "${CMAKE_BINARY_DIR}/windows")
if(TEPIMOLA_MINGW_CXX)
  include(ExternalProject)
  ExternalProject_Add(tepimola_windows
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${windows_build}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/x86_64-w64-mingw32.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      -DTEPIMOLA_BUILD_TESTS=OFF
      -DTEPIMOLA_WINDOWS_UNIT_TESTS=${TEPIMOLA_BUILD_TESTS}
      -DTEPIMOLA_HOST_TOOLS=${CMAKE_BINARY_DIR}/tools
      -DTEPIMOLA_VARIANT_TEXTS=${variants}
      -DTEPIMOLA_VARIANT_LONG_TEXT=${long_text}
      -DTEPIMOLA_VARIANT_LONG_LENGTH=${long_length}
    BUILD_BYPRODUCTS "${windows_build}/stub/tepimola_stub.exe"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS check_output_name make_payload)
  set(windows_missing "")
else()
  set(windows_missing "no mingw-w64 compiler (g++-mingw-w64-x86-64-posix) to build the Windows program")
endif()
