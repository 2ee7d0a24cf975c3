// The program entry. Arguments are not read: every run does the same thing.
#include "main/run_program.h"
#include "payload/payload.h"
#include "services/system/posix/system_calls.h"

int main() {
  tepimola::services::PosixSystemCalls system;
  return tepimola::RunProgram(tepimola::payload::EmbeddedPayload(), system);
}
