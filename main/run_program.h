#pragma once

#include "payload/payload.h"
#include "services/system/system_calls.h"

namespace tepimola {

// The whole run: set-up, extraction, verdict and the end of the run. Returns the exit status.
int RunProgram(const payload::Payload& payload, services::SystemCalls& system);

}  // namespace tepimola
