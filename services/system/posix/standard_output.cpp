#include "services/system/standard_output.h"

#include "services/system/posix/system_calls.h"
#include "services/system/posix/write_all.h"

namespace tepimola::services {

void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes) {
  (void)WriteAllWaiting(system, stream, bytes.data(), bytes.size());
}

const char* EnvironmentValue(SystemCalls& system, const char* name) {
  return system.Environment(name);
}

void WriteEnvironmentText(SystemCalls& system, std::string_view value) {
  WriteConsoleBytes(system, kStandardOutput, value);
}

}  // namespace tepimola::services
