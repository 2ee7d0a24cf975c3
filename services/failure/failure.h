#pragma once

// services/failure: what a failure is (its number, its message, the site it is raised at),
// for every other folder to raise or report. Depends on nothing of the program.
//
// How a failure travels from where it arises to the failure report: thrown as a plain value,
// never caught on the way, so the operation in progress is abandoned where it stands.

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

// Ends the current operation; the run's top level reports the failure. Never returns.
[[noreturn]] inline void Fail(int errorNumber, CodeSite site) {
  throw RunFailure{errorNumber, site};
}

}  // namespace tepimola::services
