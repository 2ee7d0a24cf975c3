#pragma once

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// Opens whatever of standard input, output and error is closed on /dev/null, so that no file
// the run opens can take descriptor 0, 1 or 2 and receive the console's bytes. Called before
// the run opens anything. A stream that cannot be opened (no /dev/null) stays closed, and
// AboveStandardStreams keeps the output file off it.
void OpenClosedStandardStreams(SystemCalls& system);

// A descriptor a file was just opened on, moved above the standard streams where it took the
// place of a closed one (0, 1 or 2): the file on a descriptor of 3 or more, the stream closed
// again. Returns the descriptor to use; -1 with errno set (and `fd` closed) where no other is
// free.
int AboveStandardStreams(SystemCalls& system, int fd);

}  // namespace tepimola::services
