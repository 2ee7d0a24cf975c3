# Encodes the committed archive and compares text and constants with what is committed.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${MAKER}" --shipped-lines "${ARCHIVE}" "${WORK}/payload.txt" "${WORK}/constants.h"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the payload maker failed: ${result}")
endif()
file(SHA256 "${TEXT}" committed)
file(SHA256 "${WORK}/payload.txt" made)
if(NOT committed STREQUAL made)
  message(FATAL_ERROR "the committed payload text is not the encoding of the archive")
endif()
file(READ "${WORK}/constants.h" header)
if(NOT header MATCHES "kPayloadExpectedLength = ${LENGTH};" OR
   NOT header MATCHES "kPayloadExpectedChecksum = ${CHECKSUM};")
  message(FATAL_ERROR "constants differ from ${LENGTH} and ${CHECKSUM}:\n${header}")
endif()
