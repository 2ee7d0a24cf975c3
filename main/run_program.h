#pragma once

#include <functional>

#include "payload/payload.h"

namespace tepimola {

namespace services {
class SystemCalls;
}  // namespace services

// The whole run: set-up, extraction, verdict and the end of the run. Returns the exit status.
int RunProgram(const payload::Payload& payload, services::SystemCalls& system);

// The same run on a payload found at run time: `load` is called once the console is set up and
// before the output file is opened, so a failure it raises is reported like any other and
// leaves the current directory as it was.
using PayloadLoader = std::function<payload::Payload(services::SystemCalls&)>;
int RunProgram(const PayloadLoader& load, services::SystemCalls& system);

}  // namespace tepimola
