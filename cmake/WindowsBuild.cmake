# The Windows program, cross-compiled inside this build with mingw-w64 (the same sources, the
# windows preset's settings, warnings as errors), for the packer's Windows target and the tests
# under Wine, and the packer for Windows, tepimola-pack.exe, carrying this build's stubs:
# built with this build's own output name check and payload maker, in
# build/.../windows; in a test build with the tests' variant payloads and the Windows half's own
# tests too. Without mingw-w64 nothing is built, the packer has no Windows target and the tests
# skip, saying why.
set(windows_build "${CMAKE_BINARY_DIR}/windows")
# The Windows packer carries the stubs this build's packer carries, the same files: all but the
# Windows stub, which is the Windows build's own.
set(windows_host_stubs "")
string(REPLACE "," ";" carried_files "${TEPIMOLA_CARRIED_STUB_FILES}")
foreach(entry IN LISTS carried_files)
  if(NOT entry MATCHES "^windows=")
    string(APPEND windows_host_stubs "${entry},")
  endif()
endforeach()
set(windows_stub_makers tepimola_carried_stub ${TEPIMOLA_CARRIED_STUB_MAKERS})
list(REMOVE_ITEM windows_stub_makers tepimola_windows)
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
      -DTEPIMOLA_HOST_STUBS=${windows_host_stubs}
      -DTEPIMOLA_VARIANT_TEXTS=${variants}
      -DTEPIMOLA_VARIANT_LONG_TEXT=${long_text}
      -DTEPIMOLA_VARIANT_LONG_LENGTH=${long_length}
    BUILD_BYPRODUCTS "${windows_build}/stub/tepimola_stub.exe" "${windows_build}/tepimola-pack.exe"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS check_output_name make_payload ${windows_stub_makers})
  set(windows_missing "")
else()
  set(windows_missing "no mingw-w64 compiler (g++-mingw-w64-x86-64-posix) to build the Windows program")
endif()
