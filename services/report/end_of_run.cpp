#include "services/report/end_of_run.h"

namespace tepimola::services {

namespace {

// Closes all files; each failure on the way is reported, and closing goes on with the rest.
// Returns the last error number, or 0 when nothing failed.
int CloseAllReporting(ConsoleOut& console, OutputFile& files) {
  int lastError = 0;
  for (;;) {
    try {
      files.CloseAll();
      return lastError;
    } catch (const RunFailure& failure) {
      console.WriteStream(ReportLine(failure));
      lastError = failure.errorNumber;
    }
  }
}

}  // namespace

int FatalErrorReport(const RunFailure& failure, ConsoleOut& console, OutputFile& files,
                     KeyPrompt& prompt) {
  console.WriteStream(ReportLine(failure));
  const int closingError = CloseAllReporting(console, files);
  prompt.Await(console);
  console.Restore();
  return closingError != 0 ? closingError : failure.errorNumber;
}

int NormalEnd(int status, ConsoleOut& console, OutputFile& files, KeyPrompt& prompt) {
  files.CloseAll();
  prompt.AwaitWhereTheConsoleCloses(console);
  console.Restore();
  return status;
}

}  // namespace tepimola::services
