#include "services/system/standard_output.h"

#include "services/system/windows/system_calls.h"

namespace tepimola::services {

void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes) {
  const HANDLE output =
      system.GetStdHandle(stream == kStandardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return;  // no standard output: the bytes are lost, the run goes on
  }
  // A pipe takes what its reader leaves room for; a write blocks until then.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (system.WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written) == 0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

const char* EnvironmentValue(SystemCalls& system, const char* name) {
  return system.Environment(name);
}

}  // namespace tepimola::services
