# The POSIX half: the seam to the system (system_calls.h), the terminal, the output file's
# system calls and their error mapping, the key prompt on the terminal, the process set-up
# and the program entries (main.cpp, stub_main.cpp).
add_library(tepimola_services STATIC
  ${TEPIMOLA_SHARED_SERVICE_SOURCES}
  services/system/posix/console_setup.cpp
  services/system/posix/terminal/cursor_position_report.cpp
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
  services/system/posix/ignored_signal.cpp
  services/system/posix/system_calls.cpp
  services/system/posix/standard_output.cpp
  services/system/posix/standard_streams.cpp
  services/system/posix/write_all.cpp
  services/system/posix/roomy_stack.cpp
)
target_include_directories(tepimola_services PUBLIC ${PROJECT_SOURCE_DIR})
# The terminal's description comes from terminfo, ncurses' low-level library. By default its
# static archive is linked in, so start-up loads no library but the C library; the entries are
# still read from the terminfo database at run time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TERMINFO REQUIRED tinfo)
if(TEPIMOLA_STATIC_TERMINFO)
  find_library(TERMINFO_STATIC_LIBRARY NAMES libtinfo.a HINTS ${TERMINFO_LIBRARY_DIRS})
  set(terminfo_kind STATIC)
  set(terminfo_library "${TERMINFO_STATIC_LIBRARY}")
else()
  find_library(TERMINFO_SHARED_LIBRARY NAMES tinfo HINTS ${TERMINFO_LIBRARY_DIRS})
  set(terminfo_kind SHARED)
  set(terminfo_library "${TERMINFO_SHARED_LIBRARY}")
endif()
if(NOT terminfo_library)
  message(FATAL_ERROR "terminfo's library was not found (on Debian it comes with libncurses-dev)")
endif()
add_library(tepimola_terminfo ${terminfo_kind} IMPORTED)
set_target_properties(tepimola_terminfo PROPERTIES
  IMPORTED_LOCATION "${terminfo_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${TERMINFO_INCLUDE_DIRS}"
  INTERFACE_COMPILE_OPTIONS "${TERMINFO_CFLAGS_OTHER}")
target_link_libraries(tepimola_services PRIVATE tepimola_terminfo)

add_library(tepimola_extract STATIC ${TEPIMOLA_EXTRACT_SOURCES} extract/extract_payload.cpp)
target_link_libraries(tepimola_extract PUBLIC tepimola_services)

# The program entries every extractor of this system is built from.
set(TEPIMOLA_MAIN_SOURCE "${PROJECT_SOURCE_DIR}/services/system/posix/main.cpp")
set(TEPIMOLA_STUB_MAIN_SOURCE "${PROJECT_SOURCE_DIR}/services/system/posix/stub_main.cpp")

add_library(tepimola_program STATIC ${TEPIMOLA_PROGRAM_SOURCES} services/system/posix/run_program.cpp)
target_link_libraries(tepimola_program PUBLIC tepimola_extract)

# The frame of a packed program (payload/PACKED.md), for the packer and the program alike, and
# the payload a packed program finds behind itself. The digest is xxHash's XXH3, used as a
# header-only library, so no program needs it at run time.
find_path(TEPIMOLA_XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
add_library(tepimola_frame STATIC payload/frame.cpp)
target_include_directories(tepimola_frame PUBLIC ${PROJECT_SOURCE_DIR}
                           PRIVATE ${TEPIMOLA_XXHASH_INCLUDE_DIR})
add_library(tepimola_carried_payload STATIC services/system/posix/carried_payload.cpp)
target_link_libraries(tepimola_carried_payload PUBLIC tepimola_services tepimola_frame)
