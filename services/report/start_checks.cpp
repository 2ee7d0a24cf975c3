#include "services/report/start_checks.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

#include "services/failure/error_numbers.h"
#include "services/system/write_all.h"

namespace tepimola::services {

namespace {

// The message of error 7, code page 437, as a whole so that it is written in one piece.
constexpr std::string_view kNoMemory = "\r\nSpeicherkapazit\x84t reicht nicht aus\r\n";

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
  WriteOut(system, kNoMemory);
  return kOutOfMemory;
}

}  // namespace tepimola::services
