#pragma once

namespace tepimola::services {

// The steps of the file layer at which the system can refuse; the same errno means different
// things at different steps (ENOSPC at create is a full directory, during a write a full disk).
enum class FileStep {
  kCurrentDirectory,  // reading the current directory
  kOpen,              // opening an existing file for writing
  kCreate,            // creating a file that does not exist
  kOpenAgain,         // opening the file just created
  kFileStatus,        // asking what the opened name is
  kTruncate,          // cutting an existing file before the first write: a write of no bytes
  kWrite,             // writing a buffer
  kSeek,              // moving to the end before close
  kClose,             // closing the handle
};

// The error number for a refusal with errno `error` at `step`. This is the one place that
// decides what each condition of the system means to the user.
int ErrorNumberFor(FileStep step, int error);

}  // namespace tepimola::services
