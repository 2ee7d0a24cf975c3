#pragma once

#include <signal.h>

#include "services/system_calls.h"

namespace tepimola::services {

// For as long as it lives, a write past the file-size limit fails (EFBIG, so error 61 with the
// bytes before the limit in the file) instead of killing the process with SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  explicit FileSizeSignalIgnored(SystemCalls& system);
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
  // Puts back what the signal did before.
  ~FileSizeSignalIgnored();

 private:
  SystemCalls& system_;
  struct sigaction previous_ {};
  bool changed_ = false;
};

}  // namespace tepimola::services
