#include "services/system/process.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "services/failure/error_numbers.h"
#include "services/report/report_line.h"
#include "services/system/standard_output.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

// A device failure is never put to the user as a question (the "insert a disk" box): the call
// fails and its error becomes the report.
constexpr UINT kNoDeviceQuestions = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

// The break keys (Ctrl-C, Ctrl-Break) are off for the run: taken and dropped here. At the key
// prompt they are the key: its own handler, called before this one, takes them then
// (key_prompt.cpp). Closing the console or logging off still ends the run, as nothing can
// stop those.
BOOL WINAPI IgnoreBreakKeys(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

SystemCalls& RealSystem() {
  static WindowsSystemCalls system;
  return system;
}

int InPreparedProcess(SystemCalls& system, const std::function<int()>& run) {
  const UINT before = system.SetErrorMode(kNoDeviceQuestions);
  const bool breakKeysOff = system.SetConsoleCtrlHandler(IgnoreBreakKeys, TRUE) != 0;
  const int status = run();
  if (breakKeysOff) {
    (void)system.SetConsoleCtrlHandler(IgnoreBreakKeys, FALSE);
  }
  (void)system.SetErrorMode(before);
  return status;
}

void ReportAndEndNow(SystemCalls& system, const RunFailure& failure) {
  // As the report of no memory at the start: no console is set up, and none is to be.
  // The status taken first and never 0, and the line's room not cleared beforehand: where the
  // code of a damaged program is changed here, a runaway clearing of the stack could otherwise
  // wipe the failure and end the run with 0.
  const int status = failure.errorNumber > 0 ? failure.errorNumber : kIllegalFunctionCall;
  std::array<char, kReportLineRoom> line;  // NOLINT: PutReportLine writes every byte it counts
  WriteReportBytes(system, std::string_view(line.data(), PutReportLine(failure, line)));
  system.TerminateProcess(static_cast<UINT>(status));
  std::abort();  // not reached: the call above does not come back
}

}  // namespace tepimola::services
