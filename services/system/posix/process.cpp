#include "services/system/process.h"

#include <signal.h>

#include "services/system/posix/ignored_signal.h"
#include "services/system/posix/standard_streams.h"
#include "services/system/posix/system_calls.h"

namespace tepimola::services {

SystemCalls& RealSystem() {
  static PosixSystemCalls system;
  return system;
}

int InPreparedProcess(SystemCalls& system, const std::function<int()>& run) {
  OpenClosedStandardStreams(system);
  // A file-size limit or a reader gone is a refused write the run reports, not a death.
  const IgnoredSignal fileSizeLimit(system, SIGXFSZ);
  const IgnoredSignal closedPipe(system, SIGPIPE);
  return run();
}

}  // namespace tepimola::services
