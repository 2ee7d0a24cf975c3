#pragma once

// How every system's packed program reports a frame it does not trust: error 5, at the site
// of what was found damaged, before anything is created.

#include "payload/frame.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::services {

[[noreturn]] inline void FailOnDamagedFrame(payload::FrameCheck check) {
  switch (check) {
    case payload::FrameCheck::kDamagedText:
      Fail(kIllegalFunctionCall, sites::kCarriedText);
    case payload::FrameCheck::kDamagedProgram:
      Fail(kIllegalFunctionCall, sites::kCarriedProgram);
    case payload::FrameCheck::kOtherVersion:
      Fail(kIllegalFunctionCall, sites::kCarriedVersion);
    case payload::FrameCheck::kGood:
    case payload::FrameCheck::kDamagedFrame:
      break;
  }
  Fail(kIllegalFunctionCall, sites::kCarriedFrame);
}

}  // namespace tepimola::services
