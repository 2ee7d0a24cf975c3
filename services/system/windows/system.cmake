# The program as a native Windows x64 console program, cross-compiled with mingw-w64 (the
# windows preset, cmake/x86_64-w64-mingw32.cmake): the same logic and shared services as the
# POSIX program, with the Windows half of each service beside the POSIX one.
#
# The build runs two tools of its own on the build machine (cmake/HostTools.cmake).

# The generated assembly of embedded data (payload/embedded_text.S.in) ends with this: nothing,
# COFF objects have no note on the stack.
set(TEPIMOLA_ASSEMBLY_STACK_NOTE "")

# No link time in the PE header (0 instead): the same sources give the same program, and the
# frame's digests over it, from every build.
add_link_options(LINKER:--no-insert-timestamp)

# Payload texts of the tests' variants (made by the host build's tests); empty: none built.
set(TEPIMOLA_VARIANT_TEXTS "" CACHE PATH "Directory with the tests' variant payload texts")
set(TEPIMOLA_VARIANT_LONG_TEXT "" CACHE FILEPATH "The tests' long run: its payload text")
set(TEPIMOLA_VARIANT_LONG_LENGTH "" CACHE STRING "The tests' long run: its expected length")

add_library(tepimola_services STATIC
  ${TEPIMOLA_SHARED_SERVICE_SOURCES}
  services/system/windows/console_setup.cpp
  services/system/windows/console_painter.cpp
  services/system/windows/console_screen.cpp
  services/system/windows/output_file.cpp
  services/system/windows/error_mapping.cpp
  services/system/windows/file_name.cpp
  services/system/windows/key_prompt.cpp
  services/system/windows/standard_output.cpp
  services/system/windows/process.cpp
  services/system/windows/system_calls.cpp
)
target_include_directories(tepimola_services PUBLIC ${PROJECT_SOURCE_DIR})
# windows.h without its rarely used parts, and without the min and max macros that would
# break std::min and std::max.
target_compile_definitions(tepimola_services PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)

# The manifest and the version information every Windows program carries (program.rc.in),
# compiled by mingw-w64's windres and linked into each program itself: a resource in a static
# library would never be pulled in.
enable_language(RC)
set(TEPIMOLA_COMPANY "The TEPIMOLA developers")
set(TEPIMOLA_COPYRIGHT "Copyright (C) 2026 The TEPIMOLA developers")
set(TEPIMOLA_DESCRIPTION "TEPIMOLA: writes the file it carries into the current directory")
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
                  ${PROJECT_VERSION_TWEAK})
list(LENGTH version_parts count)
while(count LESS 4)
  list(APPEND version_parts 0)
  math(EXPR count "${count} + 1")
endwhile()
list(JOIN version_parts "." TEPIMOLA_FILE_VERSION)
list(JOIN version_parts "," TEPIMOLA_FILE_VERSION_COMMAS)
set(TEPIMOLA_MANIFEST "${CMAKE_BINARY_DIR}/resources/program.manifest")
configure_file(services/system/windows/program.manifest "${TEPIMOLA_MANIFEST}" @ONLY)
configure_file(services/system/windows/program.rc.in "${CMAKE_BINARY_DIR}/resources/program.rc"
               @ONLY)
add_library(tepimola_windows_resources OBJECT "${CMAKE_BINARY_DIR}/resources/program.rc")
set_source_files_properties("${CMAKE_BINARY_DIR}/resources/program.rc" PROPERTIES
  OBJECT_DEPENDS "${TEPIMOLA_MANIFEST}")

add_library(tepimola_extract STATIC ${TEPIMOLA_EXTRACT_SOURCES} extract/extract_payload.cpp
  extract/text_in_pieces.cpp extract/text_in_windows.cpp)
target_link_libraries(tepimola_extract PUBLIC tepimola_services ${TEPIMOLA_PROCESSOR_FEATURES})

add_library(tepimola_program STATIC ${TEPIMOLA_PROGRAM_SOURCES})
target_link_libraries(tepimola_program PUBLIC tepimola_extract)

# The packer, further on, carries the build machine's stubs too.
set(TEPIMOLA_HOST_CARRIED_STUBS ON)
include(${PROJECT_SOURCE_DIR}/cmake/HostTools.cmake)
# The output name is checked by Windows' rules for names.
set(TEPIMOLA_NAME_RULES windows)

# The program without a payload, for the packer's Windows target: the frame (read with
# xxHash's header alone, which Debian's libxxhash-dev ships for the build machine; it is
# taken by itself, so that no other header of the build machine is seen), the payload found
# behind the program, and the stub stripped as the packer carries it. strip puts the time of day
# into the PE header unless SOURCE_DATE_EPOCH names a time: it names 0, as the link left it.
find_file(TEPIMOLA_XXHASH_HEADER xxhash.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY "${TEPIMOLA_XXHASH_HEADER}" DESTINATION "${CMAKE_BINARY_DIR}/xxhash")
# The chunks' digest with the baseline's SSE2: GCC for Windows does not keep the stack
# aligned for AVX registers.
add_library(tepimola_frame STATIC payload/frame.cpp payload/frame_layout.cpp payload/signed_image.cpp
                                  payload/chunk_digest_portable.cpp)
target_include_directories(tepimola_frame PUBLIC ${PROJECT_SOURCE_DIR}
                           PRIVATE "${CMAKE_BINARY_DIR}/xxhash")
add_library(tepimola_frame_on_threads STATIC payload/frame_on_threads.cpp payload/frame_in_windows.cpp)
target_link_libraries(tepimola_frame_on_threads PUBLIC tepimola_frame)
add_library(tepimola_carried_payload STATIC services/system/windows/carried_payload.cpp
  services/file/carried_text.cpp)
target_link_libraries(tepimola_carried_payload PUBLIC tepimola_services tepimola_frame_on_threads)
tepimola_add_stub(tepimola_stub)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/stub/tepimola_stub.exe"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/stub"
  COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0
          "${CMAKE_STRIP}" -o "${CMAKE_BINARY_DIR}/stub/tepimola_stub.exe"
          "$<TARGET_FILE:tepimola_stub>"
  DEPENDS tepimola_stub
  COMMENT "Stripping the Windows program without a payload for the packer"
  VERBATIM)
add_custom_target(tepimola_stripped_stub ALL DEPENDS "${CMAKE_BINARY_DIR}/stub/tepimola_stub.exe")

# The packer itself, tepimola-pack.exe (pack/windows/packer.cmake).
include(${PROJECT_SOURCE_DIR}/pack/windows/packer.cmake)

if(TEPIMOLA_PAYLOAD_FILE)
  tepimola_add_extractor(tepimola FILE "${TEPIMOLA_PAYLOAD_FILE}" EMBEDDED
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
elseif(TEPIMOLA_PAYLOAD_TEXT)
  tepimola_add_extractor(tepimola TEXT "${TEPIMOLA_PAYLOAD_TEXT}"
    LENGTH "${TEPIMOLA_EXPECTED_LENGTH}" CHECKSUM "${TEPIMOLA_EXPECTED_CHECKSUM}"
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
else()
  tepimola_add_extractor(tepimola TEXT "${PROJECT_SOURCE_DIR}/payload/payload.txt"
    LENGTH "${TEPIMOLA_DEFAULT_EXPECTED_LENGTH}" CHECKSUM "${TEPIMOLA_DEFAULT_EXPECTED_CHECKSUM}"
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
endif()

# The tests of the Windows half that need a seam of their own, built for Windows with
# GoogleTest from its sources, and run under Wine by the host build
# (tests/windows/CMakeLists.txt).
option(TEPIMOLA_WINDOWS_UNIT_TESTS "Build the Windows half's own tests, to run under Wine" OFF)
if(TEPIMOLA_WINDOWS_UNIT_TESTS)
  include(${PROJECT_SOURCE_DIR}/cmake/GoogleTestFromSources.cmake)
  add_executable(tepimola_win32_unit_tests tests/windows/win32_faults_test.cpp
    tests/windows/windows_key_prompt_test.cpp
    tests/windows/windows_file_name_test.cpp
    tests/windows/windows_same_file_test.cpp)
  target_include_directories(tepimola_win32_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tepimola_win32_unit_tests PRIVATE tepimola_services gtest_main)
  target_link_options(tepimola_win32_unit_tests PRIVATE -static)
  # What Windows itself reads of a packed program's version information and icon.
  add_executable(tepimola_read_identity tests/windows/read_identity.cpp)
  target_link_libraries(tepimola_read_identity PRIVATE version gdi32)
  target_link_options(tepimola_read_identity PRIVATE -static -municode)
  # A file held open by another process, as a virus scanner holds a fresh program.
  add_executable(tepimola_hold_file tests/windows/hold_file.cpp)
  target_link_options(tepimola_hold_file PRIVATE -static -municode)
endif()

# The tests' variants, as the host build makes them for the POSIX program.
if(TEPIMOLA_VARIANT_TEXTS)
  set(variants "${TEPIMOLA_VARIANT_TEXTS}")
  tepimola_add_extractor(tepimola_variant_changed TEXT "${variants}/changed.txt"
    LENGTH 9836 CHECKSUM 214)
  tepimola_add_extractor(tepimola_variant_longer TEXT "${PROJECT_SOURCE_DIR}/payload/payload.txt"
    LENGTH 9837 CHECKSUM 214)
  tepimola_add_extractor(tepimola_variant_out_of_range TEXT "${variants}/out_of_range.txt"
    LENGTH 16 CHECKSUM 0)
  tepimola_add_extractor(tepimola_variant_file FILE "${PROJECT_SOURCE_DIR}/tools/doc/FEHLER.TXT"
    EMBEDDED OUTPUT_NAME "FEHLER.TXT")
  tepimola_add_extractor(tepimola_variant_empty FILE "${variants}/empty.bin" EMBEDDED
    OUTPUT_NAME "EMPTY.BIN")
  tepimola_add_extractor(tepimola_variant_long TEXT "${TEPIMOLA_VARIANT_LONG_TEXT}"
    LENGTH "${TEPIMOLA_VARIANT_LONG_LENGTH}" CHECKSUM 0)
endif()
