#include "services/system/posix/terminal/terminal_console.h"

#include <utility>

namespace tepimola::services {

TerminalConsole::TerminalConsole(std::unique_ptr<TerminalSession> session,
                                 std::unique_ptr<ScreenMode> screen, GlyphTable glyphs, int width)
    : session_(std::move(session)), screen_(std::move(screen)), glyphs_(std::move(glyphs)) {
  if (screen_ == nullptr) {
    plainText_.emplace(*session_, glyphs_, width);
  }
}

// Before the session: both modes draw through it.
TerminalConsole::~TerminalConsole() {
  screen_.reset();
  plainText_.reset();
}

void TerminalConsole::Restore() {
  Current().Restore();
  session_->End();
}

ConsoleOut& TerminalConsole::Current() {
  const bool continued = session_->TakeContinued();
  if (screen_ != nullptr) {
    if (session_->TakeResized()) {
      if (const auto size = session_->WindowSize()) {
        if (!screen_->Fits(size->ws_col, size->ws_row)) {
          // Cells that no longer exist are not drawn into: plain text from a fresh line.
          screen_->GiveWay();
          screen_.reset();
          plainText_.emplace(*session_, glyphs_, size->ws_col);
          return *plainText_;
        }
        screen_->WindowResized(size->ws_row);
      }
    }
    if (continued) {
      screen_->TakeOverAgain();
    }
    return *screen_;
  }
  if (continued) {
    plainText_->ForgetLine();
  }
  return *plainText_;
}

}  // namespace tepimola::services
