# The program for DOS in real mode, a .COM cross-compiled with clang's 16-bit code (the dos
# preset, services/system/dos/toolchain.cmake): the same logic and shared services as the other
# systems, with the DOS half beside them. No C++ run-time library: no exceptions (a failure is
# reported where it arises, and the run ends), no heap beyond the fixed reserve, no streams.
#
# Left out of the DOS build, the DOS half doing their job with DOS's own means: the batched
# decoder and its tables (decode_lines_exact.cpp decodes line by line in a few hundred bytes),
# the screen model (video memory is the screen: video_screen.cpp), the end of the run and the
# memory reserve of the hosted systems (process.cpp, memory_reserve.cpp), the thrown failure.
#
# The build runs three tools of its own on the build machine (cmake/HostTools.cmake).

# The generated assembly of embedded data (payload/embedded_text.S.in) ends with this: the ELF
# objects the link turns into DOS programs note that their stack is not executable.
set(TEPIMOLA_ASSEMBLY_STACK_NOTE [=[    .section .note.GNU-stack,"",%progbits]=])

set(TEPIMOLA_VARIANT_TEXTS "" CACHE PATH "Directory with the tests' variant payload texts")
option(TEPIMOLA_DOS_TEST_PROGRAMS "Build the DOS test programs, to run under DOSBox" OFF)

set(dos_dir services/system/dos)
add_library(tepimola_services STATIC
  services/console/glyph_table.cpp
  services/console/redirected_stream.cpp
  services/failure/error_messages.cpp
  services/file/file_name.cpp
  services/file/output_file.cpp
  services/file/own_file_check.cpp
  services/report/key_prompt.cpp
  services/report/report_line.cpp
  services/start/start_checks.cpp
  ${dos_dir}/console_setup.cpp
  ${dos_dir}/error_mapping.cpp
  ${dos_dir}/key_prompt.cpp
  ${dos_dir}/memory_reserve.cpp
  ${dos_dir}/output_file.cpp
  ${dos_dir}/runtime.cpp
  ${dos_dir}/standard_output.cpp
  ${dos_dir}/system_calls.cpp
  ${dos_dir}/video_screen.cpp
)
target_include_directories(tepimola_services PUBLIC ${PROJECT_SOURCE_DIR})
# Small code first: the program, its payload, its data and its stack share 64 KB.
target_compile_options(tepimola_services PUBLIC -Os)

add_library(tepimola_extract STATIC
  extract/decode_line.cpp
  extract/decode_lines_exact.cpp
  extract/extract_payload.cpp
  extract/progress_bar.cpp
  extract/text_in_pieces.cpp
)
target_link_libraries(tepimola_extract PUBLIC tepimola_services)

# The process around the run and its failure report (this folder), and the run itself
# (main/dos/), which start.S enters through each program's entry there.
add_library(tepimola_program STATIC ${dos_dir}/process.cpp ${dos_dir}/start.S
  main/dos/run_extraction.cpp)
target_link_libraries(tepimola_program PUBLIC tepimola_extract)
# The libraries refer to each other (a failure anywhere ends in process.cpp).
set_target_properties(tepimola_program PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)

# tepimola_dos_link_script(<target> <script>): how ld lays the program out, program.ld for a
# .COM, stub.ld for the packer's stub (both INCLUDE image.ld, found through the toolchain's -L).
function(tepimola_dos_link_script target script)
  target_link_options(${target} PRIVATE "LINKER:-T,${PROJECT_SOURCE_DIR}/${dos_dir}/${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/${dos_dir}/${script}" "${PROJECT_SOURCE_DIR}/${dos_dir}/image.ld")
endfunction()

include(${PROJECT_SOURCE_DIR}/cmake/HostTools.cmake)
# The output name is checked by DOS's rules for names.
set(TEPIMOLA_NAME_RULES dos)
set(TEPIMOLA_MAIN_SOURCE "${PROJECT_SOURCE_DIR}/main/dos/main.cpp")
# Nothing of a hosted run-time library is linked: program.ld places everything.
set(TEPIMOLA_STATIC_RUNTIME OFF)

# tepimola_add_dos_program(<target> <name> [TEXT ... | FILE ...]): an extractor as a .COM
# named <name>.COM.
function(tepimola_add_dos_program target name)
  tepimola_add_extractor(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM)
  tepimola_dos_link_script(${target} program.ld)
endfunction()

if(TEPIMOLA_PAYLOAD_FILE)
  tepimola_add_dos_program(tepimola TEPIMOLA FILE "${TEPIMOLA_PAYLOAD_FILE}" EMBEDDED
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
elseif(TEPIMOLA_PAYLOAD_TEXT)
  tepimola_add_dos_program(tepimola TEPIMOLA TEXT "${TEPIMOLA_PAYLOAD_TEXT}"
    LENGTH "${TEPIMOLA_EXPECTED_LENGTH}" CHECKSUM "${TEPIMOLA_EXPECTED_CHECKSUM}"
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
else()
  tepimola_add_dos_program(tepimola TEPIMOLA TEXT "${PROJECT_SOURCE_DIR}/payload/payload.txt"
    LENGTH "${TEPIMOLA_DEFAULT_EXPECTED_LENGTH}" CHECKSUM "${TEPIMOLA_DEFAULT_EXPECTED_CHECKSUM}"
    OUTPUT_NAME "${TEPIMOLA_OUTPUT_NAME}")
endif()
# README gives the program's size: a .COM holds at most 65,280 bytes (program.ld checks).
add_custom_command(TARGET tepimola POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E echo "TEPIMOLA.COM: $<TARGET_FILE:tepimola>"
  VERBATIM)

# The program without a payload, STUB.EXE, which the packer carries for --target dos
# (pack/CMakeLists.txt, cmake/DosStub.cmake): an .EXE whose header names the image alone, the
# frame and text appended behind it read from the file (carried_payload.cpp). The frame's
# digests are xxHash's XXH3, header-only, compiled as 16-bit code like the rest.
# The header is the build machine's: Debian's libxxhash-dev, for every processor alike.
find_path(TEPIMOLA_XXHASH_INCLUDE_DIR xxhash.h PATHS /usr/include NO_DEFAULT_PATH REQUIRED)
add_library(tepimola_carried_payload STATIC payload/frame_layout.cpp payload/frame_in_pieces.cpp
  ${dos_dir}/carried_payload.cpp)
target_include_directories(tepimola_carried_payload PRIVATE ${TEPIMOLA_XXHASH_INCLUDE_DIR})
target_link_libraries(tepimola_carried_payload PUBLIC tepimola_services)
add_executable(tepimola_stub main/dos/stub_main.cpp)
target_link_libraries(tepimola_stub PRIVATE tepimola_carried_payload tepimola_program)
set_target_properties(tepimola_stub PROPERTIES OUTPUT_NAME STUB SUFFIX .EXE)
tepimola_dos_link_script(tepimola_stub stub.ld)
# Its seal word, which start.S's first instructions hold the image to.
if(TEPIMOLA_HOST_TOOLS_TARGET)
  add_dependencies(tepimola_stub ${TEPIMOLA_HOST_TOOLS_TARGET})
endif()
# Then the licence's notice behind the image, in the file: the segment has no room for it, and
# DOS loads only what the header names, so it costs the program nothing but its check, and the
# seal, made first, holds only the image.
add_custom_command(TARGET tepimola_stub POST_BUILD
  COMMAND ${TEPIMOLA_SEAL_DOS_STUB} $<TARGET_FILE:tepimola_stub>
  COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:tepimola_stub>
          -DNOTICE=${PROJECT_SOURCE_DIR}/LICENSE -P ${PROJECT_SOURCE_DIR}/${dos_dir}/append_notice.cmake
  COMMAND ${CMAKE_COMMAND} -E echo "STUB.EXE: $<TARGET_FILE:tepimola_stub>"
  VERBATIM)

# The tests' variants, as the host build makes them for the POSIX program.
if(TEPIMOLA_VARIANT_TEXTS)
  set(variants "${TEPIMOLA_VARIANT_TEXTS}")
  tepimola_add_dos_program(tepimola_variant_changed CHANGED TEXT "${variants}/changed.txt"
    LENGTH 9836 CHECKSUM 214)
  tepimola_add_dos_program(tepimola_variant_out_of_range RANGE TEXT "${variants}/out_of_range.txt"
    LENGTH 16 CHECKSUM 0)
endif()

if(TEPIMOLA_DOS_TEST_PROGRAMS)
  include(${PROJECT_SOURCE_DIR}/tests/dos/programs.cmake)
endif()
