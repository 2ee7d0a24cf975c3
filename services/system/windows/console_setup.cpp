// The console for a run on Windows: the screen model on the console when standard output is
// the console, else the byte stream.
#include "services/console/console_setup.h"
#include "services/console/glyph_table.h"
#include "services/console/redirected_stream.h"
#include "services/system/standard_output.h"
#include "services/system/windows/console_screen.h"
#include "services/system/windows/console_stream.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

// The screen model needs a window row besides the last one, which it keeps out.
constexpr int kLeastRows = 2;

}  // namespace

std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system) {
  const HANDLE output = system.GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // A file, a pipe or the null device fails the console's own calls: the byte stream then.
  if (system.GetConsoleMode(output, &mode) == 0) {
    return std::make_unique<RedirectedStream>(system, kStandardOutput, GlyphTable::Raw());
  }
  // A console too small for the screen model: the stream, as characters on the console.
  if (system.GetConsoleScreenBufferInfo(output, &info) == 0 ||
      info.srWindow.Right < info.srWindow.Left ||
      info.srWindow.Bottom - info.srWindow.Top + 1 < kLeastRows) {
    return std::make_unique<RedirectedStream>(system, kConsoleCharacters, GlyphTable::Raw());
  }
  return std::make_unique<ConsoleScreen>(system, output, info);
}

}  // namespace tepimola::services
