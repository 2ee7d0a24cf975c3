#pragma once

// What each of DOS's error codes means to the user, by the step of the file layer that got it:
// the one table from DOS's codes to the program's error numbers.

namespace tepimola::services::dos {

// The steps at which DOS can refuse the output file.
enum class DosStep {
  kCurrentDirectory,  // the current drive's directory (47h)
  kOpen,              // opening an existing file for writing (3Dh)
  kCreate,            // creating it when it does not exist (3Ch)
  kReopen,            // opening it again right after creating it (3Dh)
  kWrite,             // a buffer, or the zero-byte write that cuts the file (40h)
  kSeek,              // moving to the end before close (42h)
  kClose,             // closing the handle (3Eh)
};

// DOS's code for a critical error handed to the critical-error handler (0 to 0Ch, 0Fh) is
// this much below the extended error code of the same condition.
inline constexpr int kDeviceErrorBase = 19;
// The code a call that the critical-error handler failed returns.
inline constexpr int kFailedOnCriticalError = 83;

int ErrorNumberFor(DosStep step, int dosError);

}  // namespace tepimola::services::dos
