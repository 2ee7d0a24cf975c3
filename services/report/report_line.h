#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "services/failure/failure.h"

namespace tepimola::services {

// The report line for a failure, code page 437, with its line ends.
std::string ReportLine(const RunFailure& failure);

// Room for the longest report line.
inline constexpr std::size_t kReportLineRoom = 128;

// The same line put together in `line`, for a report that must need no memory. Returns its
// length.
std::size_t PutReportLine(const RunFailure& failure, std::array<char, kReportLineRoom>& line);

}  // namespace tepimola::services
