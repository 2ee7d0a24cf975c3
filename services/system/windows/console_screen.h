#pragma once

// The console on the Windows console: the screen model over the console's visible window, the
// window being that less its last row. The cursor is hidden for the run and shown again at
// its end, where the model stands.

#include <string_view>

#include "services/console/console_out.h"
#include "services/console/screen_model.h"
#include "services/system/windows/console_painter.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

class ConsoleScreen final : public ConsoleOut {
 public:
  // `info` as the console reported it at the start: its visible window and cursor.
  // REQUIRES: the window has at least 1 column and 2 rows.
  ConsoleScreen(SystemCalls& system, HANDLE console, const CONSOLE_SCREEN_BUFFER_INFO& info);
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;
  ~ConsoleScreen() override;

  void Print(std::string_view text) override;
  void LineEnd() override;
  void MoveToColumn1() override;
  // At the cursor, as the screen shows a stream: the failure report.
  void WriteStream(std::string_view text) override;
  void Restore() override;

 private:
  SystemCalls& system_;
  HANDLE console_;
  ConsolePainter terminal_;
  ScreenModel model_;
  CONSOLE_CURSOR_INFO cursorBefore_{};
  bool cursorHidden_ = false;
  bool restored_ = false;
};

}  // namespace tepimola::services
