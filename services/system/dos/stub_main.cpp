// The entry of the DOS program without a payload of its own, from start.S once the checks have
// passed: the packer appends one to its file, and every run reads it from there.
#include "services/system/dos/carried_payload.h"
#include "services/system/dos/system_calls.h"

extern "C" int tepimola_dos_main() {
  tepimola::services::DosSystemCalls system;
  tepimola::services::dos::CarriedSource source;
  return tepimola::services::dos::RunExtraction(source, system);
}
