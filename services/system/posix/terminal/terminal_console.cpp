#include "services/system/posix/terminal/terminal_console.h"

#include <utility>

namespace tepimola::services {

namespace {

// While away, how often the run looks whether it has the terminal again (a job brought to the
// foreground while it runs gets no signal for it).
constexpr long kLookAgainMilliseconds = 50;

}  // namespace

TerminalConsole::TerminalConsole(SystemCalls& system, std::unique_ptr<TerminalSession> session,
                                 std::unique_ptr<ScreenMode> screen, GlyphTable glyphs, int width)
    : system_(system),
      session_(std::move(session)),
      screen_(std::move(screen)),
      glyphs_(std::move(glyphs)),
      width_(width) {
  if (screen_ == nullptr) {
    plainText_.emplace(*session_, glyphs_, width);
    // Started in the background: nothing is drawn until the run has the terminal.
    away_ = !session_->InForeground();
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

void TerminalConsole::ToPlainText(int width, bool fromScreen) {
  // The cursor stays hidden: shown again at the end, or at a stop and hidden when continued.
  CursorBytes cursor = screen_->Cursor();
  screen_.reset();
  width_ = width;
  plainText_.emplace(*session_, glyphs_, width, std::move(cursor), fromScreen);
}

bool TerminalConsole::Returned() {
  const bool continued = session_->TakeContinued();
  if (!continued) {
    const long now = system_.MonotonicMilliseconds();
    if (now < nextLook_) {
      return false;
    }
    nextLook_ = now + kLookAgainMilliseconds;
  }
  return session_->InForeground();
}

ConsoleOut& TerminalConsole::Current() {
  // Stopped and continued, or found in the background: the terminal was in other hands.
  if (!away_ && (session_->TakeContinued() || session_->TakeDropped())) {
    away_ = true;
    nextLook_ = 0;
  }
  if (away_ && Returned()) {
    away_ = false;
    session_->TakeTerminalAgain();
    // The stop handed the scroll region and the cursor back; what the screen shows now is the
    // shell's, so the run goes on where the shell left the cursor.
    if (screen_ != nullptr) {
      ToPlainText(width_, false);
    }
    plainText_->ForgetLine();
  }
  if (session_->TakeResized()) {
    if (const auto size = session_->WindowSize()) {
      if (screen_ != nullptr) {
        // Cells that no longer exist are not drawn into: plain text from a fresh line.
        if (!screen_->Resize(size->ws_col, size->ws_row)) {
          screen_->GiveWay();
          ToPlainText(size->ws_col, true);
        }
      } else {
        width_ = size->ws_col;
        plainText_->Resize(size->ws_col);
      }
    }
  }
  return screen_ != nullptr ? static_cast<ConsoleOut&>(*screen_) : *plainText_;
}

}  // namespace tepimola::services
