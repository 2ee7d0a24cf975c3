#include "services/console/terminal_console.h"

#include <utility>

namespace tepimola::services {

TerminalConsole::TerminalConsole(std::unique_ptr<TerminalSession> session,
                                 std::unique_ptr<ScreenConsole> screen, GlyphTable glyphs,
                                 int width)
    : session_(std::move(session)), screen_(std::move(screen)), glyphs_(std::move(glyphs)) {
  if (screen_ == nullptr) {
    teletype_.emplace(*session_, glyphs_, width);
  }
}

// Before the session: both modes draw through it.
TerminalConsole::~TerminalConsole() {
  screen_.reset();
  teletype_.reset();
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
          teletype_.emplace(*session_, glyphs_, size->ws_col);
          return *teletype_;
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
    teletype_->ForgetLine();
  }
  return *teletype_;
}

}  // namespace tepimola::services
