# The decoder, the services it writes its file through and the decoder's tests, for a processor
# other than the build machine's: the tests run under the toolchain's emulator. GoogleTest is
# built from its sources, with the same compiler.

add_library(tepimola_decoder STATIC ${TEPIMOLA_EXTRACT_SOURCES}
  services/system/posix/error_mapping.cpp
  services/failure/thrown_failure.cpp
  services/file/file_name.cpp
  services/file/output_file.cpp
  services/file/own_file_check.cpp
  services/system/posix/output_file.cpp
  services/system/posix/standard_streams.cpp
  services/system/posix/system_calls.cpp
  services/system/posix/write_all.cpp
  pack/payload_encoder.cpp
)
target_include_directories(tepimola_decoder PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tepimola_decoder PUBLIC ${TEPIMOLA_PROCESSOR_FEATURES})

include(${CMAKE_CURRENT_LIST_DIR}/GoogleTestFromSources.cmake)

enable_testing()
include(GoogleTest)
add_executable(tepimola_decoder_tests
  tests/decode_line_test.cpp
  tests/decode_paths_test.cpp
  tests/progress_bar_test.cpp
)
target_include_directories(tepimola_decoder_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tepimola_decoder_tests PRIVATE tepimola_decoder gtest_main)
gtest_discover_tests(tepimola_decoder_tests DISCOVERY_TIMEOUT 60)
