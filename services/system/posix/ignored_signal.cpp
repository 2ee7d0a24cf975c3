#include "services/system/posix/ignored_signal.h"

namespace tepimola::services {

IgnoredSignal::IgnoredSignal(SystemCalls& system, int signalNumber)
    : system_(system), signalNumber_(signalNumber) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Should the system refuse, the signal still does what it always would.
  changed_ = system_.SignalAction(signalNumber_, &ignore, &previous_) == 0;
}

IgnoredSignal::~IgnoredSignal() {
  if (changed_) {
    (void)system_.SignalAction(signalNumber_, &previous_, nullptr);
  }
}

}  // namespace tepimola::services
