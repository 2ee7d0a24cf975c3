// The program entry, the same on every system. Arguments are not read: every run does the same
// thing.
#include "main/run_program.h"
#include "payload/payload.h"
#include "services/system/process.h"

int main() {
  return tepimola::RunProgram(tepimola::payload::EmbeddedPayload(),
                              tepimola::services::RealSystem());
}
