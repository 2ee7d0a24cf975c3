// The entry of the program without a payload of its own: the packer appends one to this file,
// and every run reads it from there. Arguments are not read: every run does the same thing.
#include "main/run_program.h"
#include "services/file/carried_payload.h"
#include "services/system/posix/system_calls.h"

int main() {
  tepimola::services::PosixSystemCalls system;
  return tepimola::RunProgram(tepimola::services::CarriedPayload, system);
}
