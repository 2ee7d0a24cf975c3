#pragma once

// What happens before the program's own code: both write straight to standard output, since
// no console is set up yet, and neither needs memory of its own.

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

// A value of NO87 that is not blank (empty, or only spaces and tabs) is echoed as the system
// shows its environment's text (WriteEnvironmentText), with a line end.
void EchoNo87(SystemCalls& system);

// The report for a run whose data cannot be had, line ends before and after. Returns its
// error number, the exit status.
int ReportNoMemory(SystemCalls& system);

}  // namespace tepimola::services
