#include "services/file_size_signal.h"

namespace tepimola::services {

FileSizeSignalIgnored::FileSizeSignalIgnored(SystemCalls& system) : system_(system) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Should the system refuse, the limit still ends the process as it always would.
  changed_ = system_.SignalAction(SIGXFSZ, &ignore, &previous_) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
  if (changed_) {
    (void)system_.SignalAction(SIGXFSZ, &previous_, nullptr);
  }
}

}  // namespace tepimola::services
