// The entry of the program without a payload of its own, the same on every system: the packer
// appends one to this file, and every run reads it from there. Arguments are not read: every
// run does the same thing.
#include "main/run_program.h"
#include "services/file/carried_payload.h"
#include "services/system/process.h"

int main() {
  return tepimola::RunProgram(tepimola::services::CarriedPayload, tepimola::services::RealSystem());
}
