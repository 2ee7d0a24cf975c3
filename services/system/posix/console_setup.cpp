#include "services/console/console_setup.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "services/console/glyph_table.h"
#include "services/console/redirected_stream.h"
#include "services/system/posix/locale_glyphs.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/terminal/plain_text_mode.h"
#include "services/system/posix/terminal/screen_mode.h"
#include "services/system/posix/terminal/terminal_console.h"
#include "services/system/posix/terminal/terminal_description.h"
#include "services/system/posix/terminal/terminal_session.h"

namespace tepimola::services {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;
// A size the program believes, in each direction: beyond it (LINES=2147483647) the terminal
// tells nothing sensible, and plain text is drawn in the default width.
constexpr int kLargestSide = 9999;
// A scroll region needs two rows, and the last row is kept out of it.
constexpr int kLeastScreenRows = 3;

// The bar and its verdict, wrapped as they must be, in the window without scrolling off it: a
// redraw in place needs the rows the bar began on.
constexpr int kLeastWindowCells = 64;

struct ScreenSize {
  int width;
  int height;
  bool believable;  // told by the terminal, both sides within 1 to kLargestSide
};

// The size only the terminal can tell: terminfo's lines and columns (or LINES and COLUMNS) are
// a guess that a larger window would belie, so without a size the run draws plain text.
ScreenSize SizeOf(SystemCalls& system) {
  struct winsize size = {};
  if (system.WindowSize(STDOUT_FILENO, &size) != 0 || size.ws_col < 1 || size.ws_row < 1 ||
      size.ws_col > kLargestSide || size.ws_row > kLargestSide) {
    return {kDefaultWidth, kDefaultHeight, false};
  }
  return {size.ws_col, size.ws_row, true};
}

}  // namespace

std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system) {
  if (system.IsTerminal(STDOUT_FILENO) != 1) {
    // A redirected stream keeps the code page 437 bytes.
    return std::make_unique<RedirectedStream>(system, STDOUT_FILENO, GlyphTable::Raw());
  }
  auto session = std::make_unique<TerminalSession>(system, STDOUT_FILENO);
  std::optional<TerminalDescription> description =
      LoadTerminalDescription(system, system.Environment("TERM"), STDOUT_FILENO);
  const ScreenSize size = SizeOf(system);
  const bool addressable =
      description && !description->cursorAddress.empty() && !description->scrollRegion.empty() &&
      !description->positionRequest.empty() && size.believable && size.height >= kLeastScreenRows &&
      size.width * (size.height - 1) >= kLeastWindowCells;
  std::optional<CursorPosition> start;
  if (addressable) {
    start = session->AskCursorPosition(description->positionRequest +
                                       std::string(kDeviceAttributesRequest));
  }
  if (description) {
    // Told whether or not the screen is drawn: the key prompt asks for marked pastes.
    session->SetPasteMarks(description->pasteOn, description->pasteOff, description->pasteStart,
                           description->pasteEnd);
  }
  const GlyphTable glyphs = GlyphTable::ForLocale(CharacterLocale(system));
  std::unique_ptr<ScreenMode> screen;
  if (start) {
    screen = std::make_unique<ScreenMode>(
        *session, std::move(*description), glyphs, size.width, size.height,
        CursorPosition{std::min(start->row, size.height), std::min(start->column, size.width)});
  }
  return std::make_unique<TerminalConsole>(system, std::move(session), std::move(screen), glyphs,
                                           size.width);
}

}  // namespace tepimola::services
