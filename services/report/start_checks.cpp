#include "services/report/start_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "services/failure/error_messages.h"
#include "services/failure/error_numbers.h"
#include "services/system/write_all.h"

namespace tepimola::services {

namespace {

void WriteOut(SystemCalls& system, std::string_view bytes) {
  // Best effort, as every console output: a closed standard output must not change the run.
  (void)WriteAll(system, STDOUT_FILENO, bytes.data(), bytes.size());
}

}  // namespace

void EchoNo87(SystemCalls& system) {
  const char* value = system.Environment("NO87");
  if (value == nullptr) {
    return;
  }
  const std::string_view text(value, std::strlen(value));
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    return;
  }
  WriteOut(system, text);
  WriteOut(system, "\r\n");
}

int ReportNoMemory(SystemCalls& system) {
  // Put together on the stack, so it needs no memory and goes out in one piece.
  const std::string_view message = ErrorMessage(kOutOfMemory);
  char line[64];
  const std::size_t length = std::min(message.size(), sizeof line - 4);
  std::memcpy(line, "\r\n", 2);
  std::memcpy(line + 2, message.data(), length);
  std::memcpy(line + 2 + length, "\r\n", 2);
  WriteOut(system, std::string_view(line, length + 4));
  return kOutOfMemory;
}

}  // namespace tepimola::services
