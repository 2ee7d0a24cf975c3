#pragma once

// What a program's entry needs of the system it runs on, the same on every system and each
// system's own (process.cpp in its folder under services/system/).

#include <functional>

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

// The seam to this system's real calls, for the program's entries.
SystemCalls& RealSystem();

// `run` inside the process as this system sets it up for a run, and the process put back as
// it was after it: on POSIX systems closed standard streams opened on /dev/null and SIGXFSZ and
// SIGPIPE ignored; on Windows no device questions and the break keys off. Returns run's status.
int InPreparedProcess(SystemCalls& system, const std::function<int()>& run);

}  // namespace tepimola::services
