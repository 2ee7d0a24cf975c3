#include "services/console/console_setup.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <optional>

#include "services/console/glyph_table.h"
#include "services/console/screen_console.h"
#include "services/console/stream_console.h"
#include "services/console/teletype_console.h"
#include "services/console/terminal_description.h"
#include "services/console/terminal_session.h"

namespace tepimola::services {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;
// The device attributes request; its answer marks the end of what the terminal sends back.
constexpr std::string_view kDeviceAttributesRequest = "\x1B[c";

struct ScreenSize {
  int width;
  int height;
};

ScreenSize SizeOf(SystemCalls& system, const std::optional<TerminalDescription>& description) {
  struct winsize size = {};
  if (system.WindowSize(STDOUT_FILENO, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return {size.ws_col, size.ws_row};
  }
  if (description && description->screenColumns > 0 && description->screenLines > 0) {
    return {description->screenColumns, description->screenLines};
  }
  return {kDefaultWidth, kDefaultHeight};
}

}  // namespace

std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system) {
  if (system.IsTerminal(STDOUT_FILENO) != 1) {
    // A redirected stream keeps the code page 437 bytes.
    return std::make_unique<StreamConsole>(system, STDOUT_FILENO, GlyphTable::Raw());
  }
  // Only the character set matters here; without a usable locale the C locale stays.
  (void)std::setlocale(LC_CTYPE, "");
  auto session = std::make_unique<TerminalSession>(system, STDOUT_FILENO);
  std::optional<TerminalDescription> description =
      LoadTerminalDescription(system.Environment("TERM"), STDOUT_FILENO);
  const ScreenSize size = SizeOf(system, description);
  const bool addressable = description && !description->cursorAddress.empty() &&
                           !description->scrollRegion.empty() &&
                           !description->positionRequest.empty() && size.height >= 2;
  std::optional<CursorPosition> start;
  if (addressable) {
    start = session->AskCursorPosition(description->positionRequest +
                                       std::string(kDeviceAttributesRequest));
  }
  if (!start) {
    return std::make_unique<TeletypeConsole>(std::move(session), GlyphTable::ForLocale(),
                                             size.width);
  }
  return std::make_unique<ScreenConsole>(
      std::move(session), std::move(*description), GlyphTable::ForLocale(), size.width, size.height,
      CursorPosition{std::min(start->row, size.height), std::min(start->column, size.width)});
}

}  // namespace tepimola::services
