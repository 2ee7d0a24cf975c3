#pragma once

#include <functional>

#include "payload/payload.h"

namespace tepimola {

namespace services {
class SystemCalls;
}  // namespace services

// The whole run: set-up, extraction, verdict and the end of the run. Returns the exit status.
int RunProgram(const payload::Payload& payload, services::SystemCalls& system);

// The same run on a payload found at run time: `load` is called first, once the process is
// prepared (services/system/process.h) and before the NO87 echo, the memory reserve, the console
// or the output file. A failure it raises is reported alone and ends the process at once with its
// number (ReportAndEndNow), the current directory as it was.
using PayloadLoader = std::function<payload::Payload(services::SystemCalls&)>;
int RunProgram(const PayloadLoader& load, services::SystemCalls& system);

}  // namespace tepimola
