# The generated assembly of embedded data (payload/embedded_text.S.in, pack/embedded_stub.S.in)
# ends with this: ELF objects note that their stack is not executable.
set(TEPIMOLA_ASSEMBLY_STACK_NOTE [=[    .section .note.GNU-stack,"",%progbits]=])

# Every function and object in a section of its own, so that a static program's link drops what
# it never calls (the packer's half of a shared file, say): every packed program reads and
# checks every byte of itself at each start.
add_compile_options(-ffunction-sections -fdata-sections)
# A 32-bit processor's programs take 64-bit file offsets and sizes (the C library's calls for
# large files), as the seam's off_t and struct stat do everywhere else: a packed program's own
# file may be larger than 2 GiB.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()
# The build id is a digest of the program's own bytes, whatever the toolchain's default, so that
# it changes with them alone.
add_link_options(LINKER:--build-id=sha1)

# The POSIX half: the seam to the system (system_calls.h), the terminal, the output file's
# system calls and their error mapping, the key prompt on the terminal, and the process set up
# for a run (process.cpp).
add_library(tepimola_services STATIC
  ${TEPIMOLA_SHARED_SERVICE_SOURCES}
  services/system/posix/console_setup.cpp
  services/system/posix/terminal/cursor_position_report.cpp
  services/system/posix/character_sets.cpp
  services/system/posix/locale_glyphs.cpp
  services/system/posix/terminal/screen_mode.cpp
  services/system/posix/terminal/plain_text_mode.cpp
  services/system/posix/terminal/terminal_console.cpp
  services/system/posix/terminal/terminal_description.cpp
  services/system/posix/terminal/terminal_session.cpp
  services/system/posix/terminal/terminfo_painter.cpp
  services/system/posix/error_mapping.cpp
  services/system/posix/output_file.cpp
  services/system/posix/key_prompt.cpp
  services/system/posix/paste_tracker.cpp
  services/system/posix/ignored_signal.cpp
  services/system/posix/process.cpp
  services/system/posix/system_calls.cpp
  services/system/posix/standard_output.cpp
  services/system/posix/standard_streams.cpp
  services/system/posix/write_all.cpp
  services/system/posix/roomy_stack.cpp
)
target_include_directories(tepimola_services PUBLIC ${PROJECT_SOURCE_DIR})
# Nothing here is on the path of the decoded bytes but the file's buffer, which is small: the
# services are built for size, so the stub every packed program starts with stays small.
target_compile_options(tepimola_services PRIVATE $<$<CONFIG:Release>:-Os>)
# The terminal's description comes from terminfo, ncurses' low-level library; the entries are
# read from the terminfo database at run time. A program linked statically (TEPIMOLA_STATIC
# set on it: the stub always, the other extractors with TEPIMOLA_STATIC_PROGRAMS) takes its
# static archive; everything else takes the shared library where the programs are not static
# (the Debian package, which keeps one copy of each library).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TERMINFO REQUIRED tinfo)
find_library(TERMINFO_STATIC_LIBRARY NAMES libtinfo.a HINTS ${TERMINFO_LIBRARY_DIRS})
find_library(TERMINFO_SHARED_LIBRARY NAMES tinfo HINTS ${TERMINFO_LIBRARY_DIRS})
if(NOT TERMINFO_STATIC_LIBRARY OR (NOT TEPIMOLA_STATIC_PROGRAMS AND NOT TERMINFO_SHARED_LIBRARY))
  message(FATAL_ERROR "terminfo's library was not found (on Debian it comes with libncurses-dev)")
endif()
foreach(kind STATIC SHARED)
  if(TERMINFO_${kind}_LIBRARY)
    string(TOLOWER "${kind}" suffix)
    add_library(tepimola_terminfo_${suffix} ${kind} IMPORTED)
    set_target_properties(tepimola_terminfo_${suffix} PROPERTIES
      IMPORTED_LOCATION "${TERMINFO_${kind}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${TERMINFO_INCLUDE_DIRS}"
      INTERFACE_COMPILE_OPTIONS "${TERMINFO_CFLAGS_OTHER}")
  endif()
endforeach()
if(TEPIMOLA_STATIC_PROGRAMS)
  target_link_libraries(tepimola_services PRIVATE tepimola_terminfo_static)
else()
  # Decided by the program being linked, not by this library.
  target_link_libraries(tepimola_services PRIVATE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:TEPIMOLA_STATIC>>,tepimola_terminfo_static,tepimola_terminfo_shared>")
endif()

add_library(tepimola_extract STATIC ${TEPIMOLA_EXTRACT_SOURCES} extract/extract_payload.cpp
  extract/text_in_pieces.cpp extract/text_in_windows.cpp)
target_link_libraries(tepimola_extract PUBLIC tepimola_services ${TEPIMOLA_PROCESSOR_FEATURES})

add_library(tepimola_program STATIC ${TEPIMOLA_PROGRAM_SOURCES})
target_link_libraries(tepimola_program PUBLIC tepimola_extract)

# The frame of a packed program (payload/PACKED.md), for the packer and the program alike, and
# the payload a packed program finds behind itself. The digest is xxHash's XXH3, used as a
# header-only library, so no program needs it at run time.
find_path(TEPIMOLA_XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
# The chunks' digest takes AVX2 where an x86-64 processor runs it (a packed program checks
# every byte of itself at each start); elsewhere xxHash's own choice for the processor.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TEPIMOLA_CHUNK_DIGEST_SOURCES payload/chunk_digest_x86.cpp payload/chunk_digest_avx2.cpp)
  set_source_files_properties(payload/chunk_digest_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
else()
  set(TEPIMOLA_CHUNK_DIGEST_SOURCES payload/chunk_digest_portable.cpp)
  # On a 32-bit processor -O3 unrolls xxHash's 64-bit lanes into 24 KiB of code, -O2 into 10: the
  # 32-bit x86 stub stays under 1 MiB.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set_source_files_properties(payload/chunk_digest_portable.cpp PROPERTIES COMPILE_OPTIONS -O2)
  endif()
endif()
add_library(tepimola_frame STATIC payload/frame.cpp payload/frame_layout.cpp payload/signed_image.cpp
  payload/frame_in_pieces.cpp ${TEPIMOLA_CHUNK_DIGEST_SOURCES})
target_include_directories(tepimola_frame PUBLIC ${PROJECT_SOURCE_DIR}
                           PRIVATE ${TEPIMOLA_XXHASH_INCLUDE_DIR})
target_link_libraries(tepimola_frame PUBLIC ${TEPIMOLA_PROCESSOR_FEATURES})
find_package(Threads REQUIRED)
add_library(tepimola_frame_on_threads STATIC payload/frame_on_threads.cpp payload/frame_in_windows.cpp)
target_link_libraries(tepimola_frame_on_threads PUBLIC tepimola_frame Threads::Threads)
# A packed program of any target checked from outside, for the packer's --check and --extract.
add_library(tepimola_program_check STATIC payload/program_of_any_target.cpp)
target_link_libraries(tepimola_program_check PUBLIC tepimola_frame_on_threads)
add_library(tepimola_carried_payload STATIC services/system/posix/carried_payload.cpp
  services/system/posix/windows_ahead.cpp services/file/carried_text.cpp)
# What finds, reads and hands on a packed program's own file is steps, not loops (the digest
# and the decoder are elsewhere): built for size, so the stubs stay under 1 MiB.
set_source_files_properties(payload/frame_in_windows.cpp services/system/posix/carried_payload.cpp
  services/system/posix/windows_ahead.cpp services/file/carried_text.cpp
  extract/text_in_windows.cpp PROPERTIES COMPILE_OPTIONS -Os)
target_link_libraries(tepimola_carried_payload PUBLIC tepimola_services tepimola_frame_on_threads)
