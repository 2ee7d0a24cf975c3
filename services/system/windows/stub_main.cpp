// The entry of the Windows program without a payload of its own: the packer appends one to
// this file, and every run reads it from there. Arguments are not read.
#include "main/run_program.h"
#include "services/file/carried_payload.h"
#include "services/system/windows/system_calls.h"

int main() {
  tepimola::services::WindowsSystemCalls system;
  return tepimola::RunProgram(tepimola::services::CarriedPayload, system);
}
