#include <signal.h>

#include "main/prepared_run.h"
#include "main/run_program.h"
#include "services/system/posix/ignored_signal.h"
#include "services/system/posix/standard_streams.h"
#include "services/system/posix/system_calls.h"

namespace tepimola {

int RunProgram(const PayloadLoader& load, services::SystemCalls& system) {
  services::OpenClosedStandardStreams(system);
  const services::IgnoredSignal fileSizeLimit(system, SIGXFSZ);
  const services::IgnoredSignal closedPipe(system, SIGPIPE);
  return RunPreparedProgram(load, system);
}

}  // namespace tepimola
