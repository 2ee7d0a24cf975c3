#pragma once

// services/failure: what a failure is (its number, its message, the site it is raised at),
// for every other folder to raise or report. Depends on nothing of the program.
//
// How a failure travels from where it arises to the failure report is each system's own: the
// hosted systems throw it as a plain value, never caught on the way, so the operation in
// progress is abandoned where it stands (thrown_failure.cpp); a system without exceptions
// reports it and ends the run at once.

#include <cstdint>

namespace tepimola::services {

// A fixed identification of one failing call site, printed as "SSSS:OOOO".
struct CodeSite {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(CodeSite, CodeSite) = default;
};

struct RunFailure {
  int errorNumber;  // 1 to 255; its text is in the message table
  CodeSite site;
};

// Ends the current operation; the failure is reported and the run ends. Never returns.
[[noreturn]] void Fail(int errorNumber, CodeSite site);

}  // namespace tepimola::services
