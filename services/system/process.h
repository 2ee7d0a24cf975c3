#pragma once

// What a program's entry needs of the system it runs on, the same on every system and each
// system's own (process.cpp in its folder under services/system/).

#include <functional>

#include "services/failure/failure.h"

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

// The seam to this system's real calls, for the program's entries.
SystemCalls& RealSystem();

// `run` inside the process as this system sets it up for a run, and the process put back as
// it was after it: on POSIX systems closed standard streams opened on /dev/null and SIGXFSZ and
// SIGPIPE ignored; on Windows no device questions and the break keys off. Returns run's status.
int InPreparedProcess(SystemCalls& system, const std::function<int()>& run);

// The failure's report line alone on standard output (no key prompt), then the process ended at
// once by the system's own exit call with the failure's number as its status. For a failure of a
// packed program's check of itself: its code may be damaged, so nothing more of it may run, not
// the way back through main nor the runtime's exit.
[[noreturn]] void ReportAndEndNow(SystemCalls& system, const RunFailure& failure);

}  // namespace tepimola::services
