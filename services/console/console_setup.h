#pragma once

#include <memory>

#include "services/console/console_out.h"
#include "services/system/system_calls.h"

namespace tepimola::services {

// The console for this run, chosen once by what standard output is.
std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system);

}  // namespace tepimola::services
