# tepimola_add_extractor(<target> TEXT <payload text> LENGTH <bytes> CHECKSUM <0..255>
#                        [OUTPUT_NAME <name>] [DYNAMIC])
# tepimola_add_extractor(<target> FILE <any file> [GENERATED] [EMBEDDED] [OUTPUT_NAME <name>])
#
# An executable that carries a payload text, placed byte for byte by the assembler, so the
# compiler never parses it and any byte value or line structure survives. With FILE the
# packer (pack) packs the file onto the extractor without a payload at build time, so a
# file of up to 2 GiB - 1 builds in the time of a copy; with EMBEDDED the payload maker encodes
# it instead and the assembler places the text, as for TEXT (for files up to 1 GiB: the linker
# places no more in one program). The build depends on the file, so changing it rebuilds.
# OUTPUT_NAME (default "TEPIMOLA.ZIP") is what the program writes; the build refuses a name the
# program's own rules would refuse, or the system's directories could not hold under it. GENERATED says the file is made by a custom command of the
# same directory, so it is checked only when it is encoded.

# The largest count the program's 32-bit signed byte counter holds.
set(TEPIMOLA_LARGEST_PAYLOAD 2147483647)
# The largest file whose text the assembler and linker place in a program: 1 GiB.
set(TEPIMOLA_LARGEST_EMBEDDED 1073741824)

include("${CMAKE_CURRENT_LIST_DIR}/TepimolaPacked.cmake")

# The build's own tools: this build's, unless a cross build (Windows) sets them to programs of
# the build machine, and TEPIMOLA_HOST_TOOLS_TARGET to the target that builds them, before it
# adds an extractor.
set(TEPIMOLA_MAIN_SOURCE "${PROJECT_SOURCE_DIR}/main/main.cpp")
set(TEPIMOLA_STUB_MAIN_SOURCE "${PROJECT_SOURCE_DIR}/main/stub_main.cpp")
# Linked into every program that carries the C++ runtime as an object of its own, so that it is
# there before the runtime is searched (main/quiet_terminate.cpp says why).
set(TEPIMOLA_TERMINATE_SOURCE "${PROJECT_SOURCE_DIR}/main/quiet_terminate.cpp")
# The licence's notice, in every program as bytes of its image (main/licence_notice.cpp.in);
# named to the linker as needed, so that no dropping of unused sections takes it out.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" TEPIMOLA_LICENCE_TEXT)
set(TEPIMOLA_LICENCE_SOURCE "${CMAKE_BINARY_DIR}/licence_notice.cpp")
configure_file("${PROJECT_SOURCE_DIR}/main/licence_notice.cpp.in" "${TEPIMOLA_LICENCE_SOURCE}"
               @ONLY)
function(tepimola_carry_licence_notice target)
  target_sources(${target} PRIVATE "${TEPIMOLA_LICENCE_SOURCE}")
  target_link_options(${target} PRIVATE LINKER:--undefined=tepimola_licence_notice)
endfunction()
if(NOT DEFINED TEPIMOLA_MAKE_PAYLOAD)
  set(TEPIMOLA_MAKE_PAYLOAD make_payload)
endif()
if(NOT DEFINED TEPIMOLA_CHECK_OUTPUT_NAME)
  set(TEPIMOLA_CHECK_OUTPUT_NAME check_output_name)
endif()
# Whose names the programs write, for the output name's check (pack/output_name_rules.h):
# "windows", "dos", or Linux's, which a system's build sets before it adds an extractor.
if(NOT DEFINED TEPIMOLA_NAME_RULES)
  set(TEPIMOLA_NAME_RULES linux)
endif()

# A program handed out must start on any Linux of its processor, whatever C library it has or
# lacks: it is linked statically and asks no loader for anything. The stub always is; the
# extractors built from source are too unless TEPIMOLA_STATIC_PROGRAMS is off (the Debian
# package links its own program as Debian links its programs). The sanitizers need their
# shared runtimes and keep the dynamic link.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(TEPIMOLA_STATIC_RUNTIME ON)
else()
  set(TEPIMOLA_STATIC_RUNTIME OFF)
endif()

function(tepimola_add_extractor target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "GENERATED;EMBEDDED;DYNAMIC" "TEXT;LENGTH;CHECKSUM;FILE;OUTPUT_NAME" "")
  if(NOT DEFINED ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME "TEPIMOLA.ZIP")
  endif()
  if(DEFINED ARG_FILE AND NOT ARG_EMBEDDED)
    _tepimola_add_packed(${target} "${ARG_FILE}" "${ARG_OUTPUT_NAME}" "${ARG_GENERATED}")
    return()
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_payload")
  file(MAKE_DIRECTORY "${dir}")

  if(DEFINED ARG_FILE)
    if(DEFINED ARG_TEXT OR DEFINED ARG_LENGTH OR DEFINED ARG_CHECKSUM)
      message(FATAL_ERROR "${target}: FILE comes with its own text and constants")
    endif()
    _tepimola_payload_file(${target} "${ARG_FILE}" ${TEPIMOLA_LARGEST_EMBEDDED} "${ARG_GENERATED}"
      file_path)
    set(text_path "${dir}/payload.txt")
    # The maker refuses an oversized file too, in case it grew after configuring.
    add_custom_command(OUTPUT "${text_path}" "${dir}/payload_constants.h"
      COMMAND ${TEPIMOLA_MAKE_PAYLOAD} "${file_path}" "${text_path}" "${dir}/payload_constants.h"
      DEPENDS "${file_path}" ${TEPIMOLA_MAKE_PAYLOAD} ${TEPIMOLA_HOST_TOOLS_TARGET}
      COMMENT "Encoding ${ARG_FILE} as the payload of ${target}"
      VERBATIM)
  else()
    if(NOT EXISTS "${ARG_TEXT}")
      message(FATAL_ERROR "${target}: payload text '${ARG_TEXT}' does not exist")
    endif()
    if(NOT ARG_LENGTH MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${target}: expected length '${ARG_LENGTH}' is not 0 to ${TEPIMOLA_LARGEST_PAYLOAD}")
    endif()
    _tepimola_check_size("${target}" "expected length" "${ARG_LENGTH}" ${TEPIMOLA_LARGEST_PAYLOAD})
    get_filename_component(text_path "${ARG_TEXT}" ABSOLUTE)
    file(SIZE "${text_path}" text_size)
    # A text decodes to at most one byte a character: one of 2 GiB - 1 bytes or fewer never
    # decodes past the byte counter, and no longer one fits in a program the linker places.
    _tepimola_check_size("${target}" "payload text '${ARG_TEXT}'" "${text_size}"
      ${TEPIMOLA_LARGEST_PAYLOAD})
    if(ARG_LENGTH EQUAL 0 AND text_size GREATER 0)
      # The progress fraction divides by the expected length after every line.
      message(FATAL_ERROR "${target}: a non-empty payload text needs an expected length of 1 or more")
    endif()
    if(NOT ARG_CHECKSUM MATCHES "^[0-9]+$" OR ARG_CHECKSUM GREATER 255)
      message(FATAL_ERROR "${target}: expected checksum '${ARG_CHECKSUM}' is not 0 to 255")
    endif()
    # A text that changes configures again, so the check above sees the new one.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${text_path}")
    set(TEPIMOLA_LENGTH "${ARG_LENGTH}")
    set(TEPIMOLA_CHECKSUM "${ARG_CHECKSUM}")
    configure_file("${PROJECT_SOURCE_DIR}/payload/payload_constants.h.in"
                   "${dir}/payload_constants.h" @ONLY)
  endif()

  add_custom_command(OUTPUT "${dir}/output_name.h"
    COMMAND ${TEPIMOLA_CHECK_OUTPUT_NAME} --target "${TEPIMOLA_NAME_RULES}" "${ARG_OUTPUT_NAME}"
            "${dir}/output_name.h"
    DEPENDS ${TEPIMOLA_CHECK_OUTPUT_NAME} ${TEPIMOLA_HOST_TOOLS_TARGET}
    COMMENT "Checking the output name of ${target}"
    VERBATIM)

  string(REPLACE "\\" "\\\\" TEPIMOLA_INCBIN_PATH "${text_path}")
  string(REPLACE "\"" "\\\"" TEPIMOLA_INCBIN_PATH "${TEPIMOLA_INCBIN_PATH}")
  configure_file("${PROJECT_SOURCE_DIR}/payload/embedded_text.S.in" "${dir}/embedded_text.S" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/payload/embedded_payload.cpp.in"
                 "${dir}/embedded_payload.cpp" COPYONLY)
  set_source_files_properties("${dir}/embedded_text.S" PROPERTIES OBJECT_DEPENDS "${text_path}")
  set_source_files_properties("${dir}/embedded_payload.cpp" PROPERTIES
    OBJECT_DEPENDS "${dir}/payload_constants.h;${dir}/output_name.h")

  add_executable(${target} "${TEPIMOLA_MAIN_SOURCE}" "${dir}/embedded_text.S"
                           "${dir}/embedded_payload.cpp" "${dir}/payload_constants.h"
                           "${dir}/output_name.h")
  # DYNAMIC: linked with the shared libraries whatever TEPIMOLA_STATIC_PROGRAMS says, for a test
  # that loads a library of its own into the program.
  if(ARG_DYNAMIC)
    _tepimola_link_program(${target} OFF)
  else()
    _tepimola_link_program(${target} ${TEPIMOLA_STATIC_PROGRAMS})
  endif()
endfunction()

# tepimola_add_stub(<target>): the extractor without a payload, which reads the one the packer
# appended to its own file at run time.
function(tepimola_add_stub target)
  add_executable(${target} "${TEPIMOLA_STUB_MAIN_SOURCE}")
  target_link_libraries(${target} PRIVATE tepimola_carried_payload)
  _tepimola_link_program(${target} ON)
endfunction()

# Links an extractor: the program's libraries, and how the program is linked (`static`: with
# no program interpreter and no shared library, where the compiler allows it).
function(_tepimola_link_program target static)
  target_link_libraries(${target} PRIVATE tepimola_program)
  tepimola_carry_licence_notice(${target})
  if(WIN32)
    # Nothing beside the program: the C++ runtime and the threads library linked in.
    target_link_options(${target} PRIVATE -static)
    target_sources(${target} PRIVATE "${TEPIMOLA_TERMINATE_SOURCE}")
    # Its manifest and version information (services/system/windows/system.cmake).
    target_link_libraries(${target} PRIVATE tepimola_windows_resources)
  elseif(TEPIMOLA_STATIC_RUNTIME AND static)
    # At a fixed address (the kernel still places the stack, the heap and the mappings at
    # random): a position-independent static program carries 70 KiB more of relocations and
    # applies them at every start. Unreferenced sections are dropped.
    set_target_properties(${target} PROPERTIES TEPIMOLA_STATIC ON)
    target_link_options(${target} PRIVATE -static LINKER:--gc-sections)
    target_sources(${target} PRIVATE "${TEPIMOLA_TERMINATE_SOURCE}")
  else()
    # A dynamic program is linked as Debian links its programs: every library shared, the C++
    # runtime too, so a fix of one reaches it.
    target_link_options(${target} PRIVATE LINKER:--as-needed)
  endif()
  if(NOT WIN32)
    # Every symbol bound at start: a lazy binding at a function's first call takes the loader's
    # stack in the middle of the run, more than a small stack limit leaves.
    target_link_options(${target} PRIVATE LINKER:-z,now)
  endif()
endfunction()

# The absolute path of a payload file, into `out`; unless the build makes it (`generated`), it
# must exist and hold at most `largest` bytes.
function(_tepimola_payload_file target file largest generated out)
  get_filename_component(path "${file}" ABSOLUTE)
  if(NOT generated)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      message(FATAL_ERROR "${target}: payload file '${file}' does not exist")
    endif()
    file(SIZE "${path}" size)
    _tepimola_check_size("${target}" "${file}" "${size}" ${largest})
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Refuses a byte count above `largest`; `what` names it in the message.
# Compared as digit strings: a count may exceed what if() compares as an integer.
function(_tepimola_check_size target what bytes largest)
  string(LENGTH "${largest}" largest_digits)
  string(REGEX REPLACE "^0+([0-9])" "\\1" bytes "${bytes}")
  string(LENGTH "${bytes}" digits)
  if(digits GREATER largest_digits OR
     (digits EQUAL largest_digits AND bytes STRGREATER largest))
    if(largest STREQUAL TEPIMOLA_LARGEST_PAYLOAD)
      set(why "(2 GiB - 1), the largest count the program's 32-bit byte counter holds")
    else()
      set(why "when the assembler places its text; without EMBEDDED it is packed")
    endif()
    message(FATAL_ERROR "${target}: ${what} is ${bytes} bytes; a payload holds at most "
                        "${largest} bytes ${why}")
  endif()
endfunction()
