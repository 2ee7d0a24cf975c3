# The texts of the tests' variant payloads, made when configuring, each built into a program of
# its own by tests/CMakeLists.txt (and by the Windows build the tests make): `variants` is
# their directory, `long_text` and `long_length` the long run's text and length.
file(READ "${PROJECT_SOURCE_DIR}/payload/payload.txt" shipped_text)
set(variants "${CMAKE_BINARY_DIR}/tests/variants")
# An archive starts "PK": the first data symbol "u" (value 80) becomes "v", byte "Q".
string(SUBSTRING "${shipped_text}" 0 1 head)
string(SUBSTRING "${shipped_text}" 2 -1 tail)
file(WRITE "${variants}/changed.txt" "${head}v${tail}")
# Four good groups, then a prefix 0 and a data value -37.
string(SUBSTRING "${shipped_text}" 0 20 good_groups)
file(WRITE "${variants}/out_of_range.txt" "${good_groups}%!\n")

# A run long enough to type into: blocks of ten thousand groups of four zero bytes, each group
# followed by empty lines, each line a redraw of the bar. Instrumented builds run some fifty
# times slower; both last a few seconds.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(long_blocks 60)
else()
  set(long_blocks 3)
endif()
set(long_text "${variants}/long_${long_blocks}.txt")
if(NOT EXISTS "${long_text}")
  string(REPEAT "\n" 40 empty_lines)
  string(REPEAT "%%%%%${empty_lines}" 10000 block)
  file(WRITE "${long_text}.part" "")
  foreach(i RANGE 1 ${long_blocks})
    file(APPEND "${long_text}.part" "${block}")
  endforeach()
  file(RENAME "${long_text}.part" "${long_text}")
endif()
math(EXPR long_length "${long_blocks} * 40000")
file(WRITE "${variants}/empty.bin" "")
