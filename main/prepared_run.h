#pragma once

#include "main/run_program.h"

namespace tepimola {

// The run as every system has it, once the process is set up for it by that system's
// RunProgram (services/system/posix/run_program.cpp, services/system/windows/run_program.cpp): the
// NO87 echo and the memory checks, the console, the extraction, its verdict and the end of the run.
int RunPreparedProgram(const PayloadLoader& load, services::SystemCalls& system);

}  // namespace tepimola
