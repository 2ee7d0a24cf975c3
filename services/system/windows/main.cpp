// The program entry on Windows. Arguments are not read: every run does the same thing.
#include "main/run_program.h"
#include "payload/payload.h"
#include "services/system/windows/system_calls.h"

int main() {
  tepimola::services::WindowsSystemCalls system;
  return tepimola::RunProgram(tepimola::payload::EmbeddedPayload(), system);
}
