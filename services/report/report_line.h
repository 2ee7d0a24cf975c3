#pragma once

#include <string>

#include "services/failure/failure.h"

namespace tepimola::services {

// The report line for a failure, code page 437, with its line ends.
std::string ReportLine(const RunFailure& failure);

}  // namespace tepimola::services
