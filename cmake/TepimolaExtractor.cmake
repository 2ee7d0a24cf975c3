# tepimola_add_extractor(<target> TEXT <payload text> LENGTH <bytes> CHECKSUM <0..255>)
#
# An executable that carries the payload text, placed byte for byte by the assembler, so the
# compiler never parses it and any byte value or line structure survives.
function(tepimola_add_extractor target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TEXT;LENGTH;CHECKSUM" "")
  if(NOT EXISTS "${ARG_TEXT}")
    message(FATAL_ERROR "${target}: payload text '${ARG_TEXT}' does not exist")
  endif()
  if(NOT ARG_LENGTH MATCHES "^[0-9]+$" OR ARG_LENGTH GREATER 2147483647)
    message(FATAL_ERROR "${target}: expected length '${ARG_LENGTH}' is not 0 to 2147483647")
  endif()
  file(SIZE "${ARG_TEXT}" text_size)
  if(ARG_LENGTH EQUAL 0 AND text_size GREATER 0)
    # The progress fraction divides by the expected length after every line.
    message(FATAL_ERROR "${target}: a non-empty payload text needs an expected length of 1 or more")
  endif()
  if(NOT ARG_CHECKSUM MATCHES "^[0-9]+$" OR ARG_CHECKSUM GREATER 255)
    message(FATAL_ERROR "${target}: expected checksum '${ARG_CHECKSUM}' is not 0 to 255")
  endif()

  get_filename_component(text_path "${ARG_TEXT}" ABSOLUTE)
  string(REPLACE "\\" "\\\\" TEPIMOLA_INCBIN_PATH "${text_path}")
  string(REPLACE "\"" "\\\"" TEPIMOLA_INCBIN_PATH "${TEPIMOLA_INCBIN_PATH}")
  set(TEPIMOLA_LENGTH "${ARG_LENGTH}")
  set(TEPIMOLA_CHECKSUM "${ARG_CHECKSUM}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_payload")
  configure_file("${PROJECT_SOURCE_DIR}/payload/embedded_text.S.in" "${dir}/embedded_text.S" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/payload/embedded_payload.cpp.in"
                 "${dir}/embedded_payload.cpp" @ONLY)
  set_source_files_properties("${dir}/embedded_text.S" PROPERTIES OBJECT_DEPENDS "${text_path}")

  add_executable(${target} "${PROJECT_SOURCE_DIR}/main/main.cpp" "${dir}/embedded_text.S"
                           "${dir}/embedded_payload.cpp")
  target_link_libraries(${target} PRIVATE tepimola_program)
endfunction()
