#pragma once

#include <memory>

#include "services/console/console_out.h"

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

// The console for this run, chosen once by what standard output is.
std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system);

}  // namespace tepimola::services
