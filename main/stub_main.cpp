// The entry of the program without a payload of its own, the same on every system: the packer
// appends one to this file, and every run reads it from there. Arguments are not read: every
// run does the same thing.
#include "main/run_program.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/file/carried_payload.h"
#include "services/system/process.h"

namespace {

// Whether the check of the program's own file has passed.
constinit bool checked = false;

tepimola::payload::Payload CheckedPayload(tepimola::services::SystemCalls& system) {
  tepimola::payload::Payload payload = tepimola::services::CarriedPayload(system);
  checked = true;
  return payload;
}

// Run by the process's exit, from the program's own data (no code of it runs before main to set
// it up): a run that ends there before its check has passed went astray in the code before the
// check, so the program itself is changed. That is the damage's report and status too.
[[gnu::destructor]] void RefuseAnEndBeforeTheCheck() {
  if (!checked) {
    tepimola::services::ReportAndEndNow(
        tepimola::services::RealSystem(),
        {tepimola::services::kIllegalFunctionCall, tepimola::services::sites::kCarriedProgram});
  }
}

}  // namespace

int main() { return tepimola::RunProgram(CheckedPayload, tepimola::services::RealSystem()); }
