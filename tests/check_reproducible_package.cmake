# The same sources give the same Debian package: a second package tree, built as
# make_package.cmake builds the first but from a copy of the sources at another path, later and
# under another umask, makes a package that agrees with the first byte for byte. Its members
# carry SOURCE_DATE_EPOCH's time, or without one the date of the changelog's latest entry.
#
# SOURCE, BUILD: this tree's sources and build; FIRST: the directory holding the first package;
# WORK: the second tree's place.
file(GLOB first "${FIRST}/*.deb")
if(NOT first)
  message(FATAL_ERROR "no package in ${FIRST}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
include("${CMAKE_CURRENT_LIST_DIR}/copy_sources.cmake")
copy_sources("${SOURCE}" "${BUILD}" "${WORK}/source" copied)

# The members' time, from the first ar member's header (after the 8 bytes of the archive's
# magic, a name of 16 bytes, then the time in 12).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(expected "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND dpkg-parsechangelog -l "${SOURCE}/packaging/changelog" -S Timestamp
    OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-parsechangelog read no date from packaging/changelog")
  endif()
endif()
file(READ "${first}" time OFFSET 24 LIMIT 12)
string(STRIP "${time}" time)
if(NOT time STREQUAL expected)
  message(FATAL_ERROR "the package's members carry the time ${time}, not ${expected}")
endif()

set(SOURCE "${copied}")
set(WORK "${WORK}/package")
set(UMASK 027)
include("${CMAKE_CURRENT_LIST_DIR}/make_package.cmake")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}" "${package}"
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the two packages differ: ${first} and ${package} (left for a look)")
endif()
file(SIZE "${first}" size)
message(STATUS "the two packages agree, ${size} bytes")
get_filename_component(work "${WORK}" DIRECTORY)
file(REMOVE_RECURSE "${work}")
