#pragma once

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// Opens whatever of standard input, output and error is closed on /dev/null, so that no file
// the run opens can take descriptor 0, 1 or 2 and receive the console's bytes. Called before
// the run opens anything. A stream that cannot be opened stays closed; the output file's own
// check then still keeps it apart from standard output.
void OpenClosedStandardStreams(SystemCalls& system);

}  // namespace tepimola::services
