#include "services/system/process.h"

#include <signal.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "services/failure/error_numbers.h"
#include "services/report/report_line.h"
#include "services/system/posix/ignored_signal.h"
#include "services/system/posix/standard_streams.h"
#include "services/system/posix/system_calls.h"
#include "services/system/standard_output.h"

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

void ReportAndEndNow(SystemCalls& system, const RunFailure& failure) {
  // As the report of no memory at the start: no console is set up, and none is to be.
  // The status taken first and never 0, and the line's room not cleared beforehand: where the
  // code of a damaged program is changed here, a runaway clearing of the stack could otherwise
  // wipe the failure and end the run with 0.
  const int status = failure.errorNumber > 0 ? failure.errorNumber : kIllegalFunctionCall;
  std::array<char, kReportLineRoom> line;  // NOLINT: PutReportLine writes every byte it counts
  WriteReportBytes(system, std::string_view(line.data(), PutReportLine(failure, line)));
  system.Exit(status);
  std::abort();  // not reached: the call above does not come back
}

}  // namespace tepimola::services
