# The packer's sources, but its main and its table of stubs: what every system shares, then
# each system's half, a folder per system (pack/posix/, pack/windows/).
set(TEPIMOLA_PACK_SHARED_SOURCES "")
foreach(source
    carried_stubs.cpp
    check_program.cpp
    decoded_length.cpp
    extract_program.cpp
    file_status.cpp
    icon_file.cpp
    icon_image.cpp
    identity_options.cpp
    pack.cpp
    pack_options.cpp
    packer_run.cpp
    parallel_encoding.cpp
    pe_checksum.cpp
    pe_resources.cpp
    report_stream.cpp
    text_encoder.cpp
    utf16_text.cpp
    version_resource.cpp
    windows_resources.cpp)
  list(APPEND TEPIMOLA_PACK_SHARED_SOURCES "${PROJECT_SOURCE_DIR}/pack/${source}")
endforeach()
# Each system's half: its seam (packer_calls.h), the files read and written, the status of a
# name and standard output, and its main.
set(TEPIMOLA_PACK_SYSTEM_SOURCES "")
foreach(source
    decoded_file.cpp
    input_file.cpp
    output_program.cpp
    packer_calls.cpp
    program_file.cpp
    system_files.cpp)
  list(APPEND TEPIMOLA_PACK_SYSTEM_SOURCES "${source}")
endforeach()
