# The packer as a native Windows x64 console program, tepimola-pack.exe: the packer's shared
# sources (pack/sources.cmake) with the Windows half (pack/windows/), linked statically like
# the Windows program. It carries this build's own Windows stub, its default target, and the
# stubs of the build machine's build, byte for byte the ones that build's packer carries:
# TEPIMOLA_HOST_STUBS names them ("target=path," for each; cmake/HostTools.cmake).
set(TEPIMOLA_HOST_STUBS "" CACHE STRING
    "The stubs of the build machine's build for the Windows packer: target=path, for each")

add_library(tepimola_payload_encoder STATIC pack/payload_encoder.cpp)
target_include_directories(tepimola_payload_encoder PUBLIC ${PROJECT_SOURCE_DIR})
add_library(tepimola_output_name_rules STATIC pack/output_name_rules.cpp pack/shown_name.cpp)
target_link_libraries(tepimola_output_name_rules PUBLIC tepimola_services)
add_library(tepimola_program_check STATIC payload/program_of_any_target.cpp)
target_link_libraries(tepimola_program_check PUBLIC tepimola_frame_on_threads)

set(TEPIMOLA_CARRIED_DIR "${CMAKE_BINARY_DIR}/pack")
include(${PROJECT_SOURCE_DIR}/pack/carried_stubs.cmake)
tepimola_carry_stub(windows "${TEPIMOLA_SUMMARY_windows}"
  "${CMAKE_BINARY_DIR}/stub/tepimola_stub.exe" tepimola_stripped_stub)
string(REPLACE "," ";" host_stubs "${TEPIMOLA_HOST_STUBS}")
foreach(entry IN LISTS host_stubs)
  if(entry MATCHES "^([^=]+)=(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "windows")
    set(target_name "${CMAKE_MATCH_1}")
    set(target_path "${CMAKE_MATCH_2}")
    if(DEFINED TEPIMOLA_SUMMARY_${target_name})
      set(summary "${TEPIMOLA_SUMMARY_${target_name}}")
    else()
      set(summary "${target_name}")
    endif()
    tepimola_carry_stub(${target_name} "${summary}" "${target_path}")
  endif()
endforeach()
tepimola_write_stub_table("${TEPIMOLA_CARRIED_DIR}/carried_stub_table.cpp")
message(STATUS "tepimola-pack.exe carries: ${carried_names}")

include(${PROJECT_SOURCE_DIR}/pack/sources.cmake)
list(TRANSFORM TEPIMOLA_PACK_SYSTEM_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/pack/windows/")
add_library(tepimola_pack STATIC ${TEPIMOLA_PACK_SHARED_SOURCES} ${TEPIMOLA_PACK_SYSTEM_SOURCES}
  pack/windows/error_text.cpp
  pack/windows/status.cpp
  pack/windows/wide_names.cpp)
target_link_libraries(tepimola_pack PUBLIC tepimola_frame tepimola_output_name_rules
  tepimola_payload_encoder tepimola_program_check tepimola_extract)
target_compile_definitions(tepimola_pack PRIVATE TEPIMOLA_VERSION="${PROJECT_VERSION}")

configure_file(pack/windows/packer.rc.in "${CMAKE_BINARY_DIR}/resources/packer.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/resources/packer.rc" PROPERTIES
  OBJECT_DEPENDS "${TEPIMOLA_MANIFEST}")
add_executable(tepimola-pack pack/windows/pack_main.cpp
  "${TEPIMOLA_CARRIED_DIR}/carried_stub_table.cpp" ${carried_sources}
  "${CMAKE_BINARY_DIR}/resources/packer.rc")
add_dependencies(tepimola-pack ${carried_makers} ${TEPIMOLA_HOST_TOOLS_TARGET})
target_link_libraries(tepimola-pack PRIVATE tepimola_pack)
# Nothing beside it but Windows' own DLLs; its words from the wide command line (wmain).
target_link_options(tepimola-pack PRIVATE -static -municode)
