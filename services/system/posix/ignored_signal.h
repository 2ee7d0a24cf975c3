#pragma once

#include <signal.h>

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// For as long as it lives, the signal is ignored, so the call that would raise it fails with
// an errno instead: SIGXFSZ makes a write past the file-size limit fail with EFBIG (error 61,
// the bytes before the limit in the file); SIGPIPE makes a write to a closed pipe fail with
// EPIPE, which the console ignores, so a reader that goes away does not cost the output file.
class IgnoredSignal {
 public:
  IgnoredSignal(SystemCalls& system, int signalNumber);
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  // Puts back what the signal did before.
  ~IgnoredSignal();

 private:
  SystemCalls& system_;
  int signalNumber_;
  struct sigaction previous_ {};
  bool changed_ = false;
};

}  // namespace tepimola::services
