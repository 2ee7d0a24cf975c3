#pragma once

// How every system's packed program reports a frame it does not trust: error 5, at the site
// of what was found damaged, before anything is created.

#include "payload/frame.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::services {

// The failure a check that did not pass stands for.
constexpr RunFailure DamagedFrameFailure(payload::FrameCheck check) {
  switch (check) {
    case payload::FrameCheck::kDamagedText:
      return {kIllegalFunctionCall, sites::kCarriedText};
    case payload::FrameCheck::kDamagedProgram:
      return {kIllegalFunctionCall, sites::kCarriedProgram};
    case payload::FrameCheck::kOtherVersion:
      return {kIllegalFunctionCall, sites::kCarriedVersion};
    case payload::FrameCheck::kGood:
    case payload::FrameCheck::kDamagedFrame:
      break;
  }
  return {kIllegalFunctionCall, sites::kCarriedFrame};
}

// Raised where it was found, for a system whose failures end the run where they are raised.
[[noreturn]] inline void FailOnDamagedFrame(payload::FrameCheck check) {
  const RunFailure failure = DamagedFrameFailure(check);
  Fail(failure.errorNumber, failure.site);
}

}  // namespace tepimola::services
