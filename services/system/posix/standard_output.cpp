#include "services/system/standard_output.h"

#include <unistd.h>

#include <algorithm>

#include "services/system/posix/locale_glyphs.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/write_all.h"

namespace tepimola::services {

void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes) {
  (void)WriteAllWaiting(system, stream, bytes.data(), bytes.size());
}

void WriteReportBytes(SystemCalls& system, std::string_view cp437) {
  if (system.IsTerminal(STDOUT_FILENO) != 1) {
    WriteConsoleBytes(system, kStandardOutput, cp437);
    return;
  }
  // A report line in one write; a longer text in as many as it takes.
  constexpr std::size_t kPiece = 128;
  char shown[kPiece * kLongestGlyph];
  const std::string_view locale = CharacterLocale(system);
  while (!cp437.empty()) {
    const std::string_view piece = cp437.substr(0, kPiece);
    WriteConsoleBytes(
        system, kStandardOutput,
        std::string_view(shown, TranslateForLocale(locale, piece, shown, sizeof shown)));
    cp437.remove_prefix(piece.size());
  }
}

const char* EnvironmentValue(SystemCalls& system, const char* name) {
  return system.Environment(name);
}

void WriteEnvironmentText(SystemCalls& system, std::string_view value) {
  WriteConsoleBytes(system, kStandardOutput, value);
}

}  // namespace tepimola::services
