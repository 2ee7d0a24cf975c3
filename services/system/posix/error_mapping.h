#pragma once

#include "services/file/file_step.h"

namespace tepimola::services {

// The error number for a refusal with errno `error` at `step`. This is the one place that
// decides what each errno means to the user; a write that stored nothing without an errno
// comes here as error 0 and is the full disk.
// Decided in output_file.cpp beside it instead, since no errno tells them: a name that is not a
// plain file is 75 whatever the open said (a FIFO without a reader says ENXIO), so is a file with a
// second name (a hard link); the file standard output goes to is 55; a current directory
// longer than any system hands out is 64; and a file system without locks (ENOLCK,
// EOPNOTSUPP) is no refusal at all: the file is taken unlocked.
int ErrorNumberFor(FileStep step, int error);

}  // namespace tepimola::services
