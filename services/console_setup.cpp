#include "services/console_setup.h"

#include <unistd.h>

#include <clocale>

#include "services/glyph_table.h"
#include "services/stream_console.h"

namespace tepimola::services {

std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system) {
  if (system.IsTerminal(STDOUT_FILENO) == 1) {
    // A terminal shows the glyphs in its own character set; a redirected stream keeps the bytes.
    std::setlocale(LC_CTYPE, "");
    return std::make_unique<StreamConsole>(system, STDOUT_FILENO, GlyphTable::ForLocale());
  }
  return std::make_unique<StreamConsole>(system, STDOUT_FILENO, GlyphTable::Raw());
}

}  // namespace tepimola::services
