#include "services/start/start_checks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "services/failure/error_messages.h"
#include "services/failure/error_numbers.h"
#include "services/system/standard_output.h"

namespace tepimola::services {

namespace {

void WriteOut(SystemCalls& system, std::string_view bytes) {
  // Best effort, as every console output: a closed standard output must not change the run.
  WriteConsoleBytes(system, kStandardOutput, bytes);
}

}  // namespace

void EchoNo87(SystemCalls& system) {
  const char* value = EnvironmentValue(system, "NO87");
  if (value == nullptr) {
    return;
  }
  const std::string_view text(value, std::strlen(value));
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    return;
  }
  WriteEnvironmentText(system, text);
  WriteOut(system, "\r\n");
}

int ReportNoMemory(SystemCalls& system) {
  // Put together on the stack, so it needs no memory and goes out in one piece.
  const std::string_view message = ErrorMessage(kOutOfMemory);
  constexpr std::string_view kLineEnd = "\r\n";
  char line[64];
  const std::size_t length = std::min(message.size(), sizeof line - 2 * kLineEnd.size());
  char* end = std::copy(kLineEnd.begin(), kLineEnd.end(), line);
  end = std::copy_n(message.begin(), length, end);
  end = std::copy(kLineEnd.begin(), kLineEnd.end(), end);
  WriteReportBytes(system, std::string_view(line, static_cast<std::size_t>(end - line)));
  return kOutOfMemory;
}

}  // namespace tepimola::services
