#pragma once

namespace tepimola::services {

// The steps of the file layer at which the system can refuse; the same errno means different
// things at different steps (ENOSPC at create is a full directory, during a write a full disk).
enum class FileStep {
  kCurrentDirectory,  // reading the current directory
  kOpen,              // opening an existing file for writing
  kCreate,            // creating a file that does not exist
  kFileStatus,        // asking what the opened name is
  kLock,              // locking the opened file against a second run
  kWrite,             // writing a buffer, or cutting an existing file before the first write
  kSeek,              // moving to the end before close
  kClose,             // closing the handle
};

}  // namespace tepimola::services
