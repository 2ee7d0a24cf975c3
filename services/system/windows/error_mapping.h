#pragma once

#include "services/file/file_step.h"

namespace tepimola::services {

// The error number for a refusal with the Win32 error code `error` (GetLastError) at `step`:
// the one place on Windows that decides what each code means to the user, as error_mapping.h
// does for errno. A write that stored nothing and reported success comes here as
// ERROR_SUCCESS (0) and is the full disk.
// Decided in output_file.cpp beside it instead, since no code tells them: a name that is not a
// disk file (a device) or is a link or a directory is 75, so is a file with a second name (a
// hard link); the file standard output goes to is 55. The file is opened without sharing, so
// a second run's open is refused with a sharing violation, which is 70 here.
int Win32ErrorNumberFor(FileStep step, unsigned long error);

}  // namespace tepimola::services
