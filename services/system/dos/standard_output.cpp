#include "services/system/standard_output.h"

#include "services/system/dos/system_calls.h"

namespace tepimola::services {

void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes) {
  // Best effort: what DOS does not take is lost, and the run goes on.
  while (!bytes.empty()) {
    const auto part = static_cast<std::uint16_t>(bytes.size() < 0x8000 ? bytes.size() : 0x8000);
    const auto reply = system.Write(static_cast<std::uint16_t>(stream), bytes.data(), part);
    if (reply.refused || reply.value == 0) {
      return;
    }
    bytes.remove_prefix(reply.value);
  }
}

// The screen shows code page 437 itself.
void WriteReportBytes(SystemCalls& system, std::string_view cp437) {
  WriteConsoleBytes(system, kStandardOutput, cp437);
}

const char* EnvironmentValue(SystemCalls& system, const char* name) {
  return system.Environment(name);
}

// DOS's environment holds the console's own code page: its bytes go out as they are.
void WriteEnvironmentText(SystemCalls& system, std::string_view value) {
  WriteConsoleBytes(system, kStandardOutput, value);
}

}  // namespace tepimola::services
