/*
 * Passes each print operation on to the screen model, which is built over the window rectangle and
 * cursor position reported at the start. Restore, called directly or by the destructor, settles
 * the model before the saved cursor state returns.
 */
#include "services/system/windows/console_screen.h"

namespace tepimola::services {

namespace {

// Window edges are inclusive: Left 0 and Right 79 make 80 columns.
int Width(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return info.srWindow.Right - info.srWindow.Left + 1;
}

int Height(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

}  // namespace

// Buffer coordinates become window positions counted from 1: cursor Y 105 with Top 100 is row 6.
ConsoleScreen::ConsoleScreen(SystemCalls& system, HANDLE console,
                             const CONSOLE_SCREEN_BUFFER_INFO& info)
    : system_(system),
      console_(console),
      terminal_(system, console, info.srWindow.Left, info.srWindow.Top, Width(info), Height(info)),
      model_(terminal_, Width(info), Height(info), info.dwCursorPosition.Y - info.srWindow.Top + 1,
             info.dwCursorPosition.X - info.srWindow.Left + 1) {
  if (system_.GetConsoleCursorInfo(console_, &cursorBefore_) != 0) {
    // Copied so that the cursor's size stays unchanged.
    CONSOLE_CURSOR_INFO hidden = cursorBefore_;
    hidden.bVisible = FALSE;
    cursorHidden_ = system_.SetConsoleCursorInfo(console_, &hidden) != 0;
  }
}

ConsoleScreen::~ConsoleScreen() { Restore(); }

void ConsoleScreen::Print(std::string_view text) { model_.Print(text); }

void ConsoleScreen::LineEnd() { model_.LineEnd(); }

void ConsoleScreen::MoveToColumn1() { model_.MoveToColumn1(); }

void ConsoleScreen::WriteStream(std::string_view text) { model_.Stream(text); }

void ConsoleScreen::Restore() {
  if (restored_) {
    return;
  }
  // Makes the destructor's call after an explicit Restore do nothing.
  restored_ = true;
  model_.FinishPendingWrap();
  model_.SettleCursor();
  // False if reading or hiding the cursor failed, so an unread state is never written back.
  if (cursorHidden_) {
    (void)system_.SetConsoleCursorInfo(console_, &cursorBefore_);
  }
}

}  // namespace tepimola::services
