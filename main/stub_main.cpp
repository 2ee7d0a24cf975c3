// The entry of the program without a payload of its own, the same on every system: the packer
// appends one to this file, and every run reads it from there. Arguments are not read: every
// run does the same thing.
#include "main/run_program.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/file/carried_payload.h"
#include "services/file/own_file_check.h"
#include "services/system/process.h"

// False until the check of the program's own file has passed: the output file is not opened
// before (services/file/own_file_check.h).
constinit bool tepimola::services::ownFileChecked = false;

namespace {

tepimola::payload::Payload CheckedPayload(tepimola::services::SystemCalls& system) {
  tepimola::payload::Payload payload = tepimola::services::CarriedPayload(system);
  tepimola::services::ownFileChecked = true;
  return payload;
}

// Run by the process's exit, from the program's own data (no code of it runs before main to set
// it up): a run that ends there before its check has passed went astray in the code before the
// check, so the program itself is changed. That is the damage's report and status too.
[[gnu::destructor]] void RefuseAnEndBeforeTheCheck() {
  if (!tepimola::services::ownFileChecked) {
    tepimola::services::ReportAndEndNow(
        tepimola::services::RealSystem(),
        {tepimola::services::kIllegalFunctionCall, tepimola::services::sites::kCarriedProgram});
  }
}

}  // namespace

int main() { return tepimola::RunProgram(CheckedPayload, tepimola::services::RealSystem()); }
