// The program's entries from start.S: the checks on DOS's own stack, then the run on the
// program's. Arguments are not read: every run does the same thing.
#include "payload/payload.h"
#include "services/system/dos/process.h"
#include "services/system/dos/system_calls.h"

extern "C" int tepimola_dos_checks() {
  tepimola::services::DosSystemCalls system;
  return tepimola::services::dos::CheckStart(system);
}

extern "C" int tepimola_dos_main() {
  tepimola::services::DosSystemCalls system;
  return tepimola::services::dos::RunExtraction(tepimola::payload::EmbeddedPayload(), system);
}
