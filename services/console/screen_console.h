#pragma once

// The console on a terminal that addresses its cursor: the screen model drawn through
// terminfo, with a scroll region that keeps the last row out of the window, the cursor hidden
// and the terminal's default rendition for the program's light grey on black.

#include <memory>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/cursor_position_report.h"
#include "services/console/glyph_table.h"
#include "services/console/screen_model.h"
#include "services/console/terminal_description.h"
#include "services/console/terminal_session.h"
#include "services/console/terminfo_terminal.h"

namespace tepimola::services {

class ScreenConsole final : public ConsoleOut {
 public:
  // REQUIRES: description has cursor addressing and a scroll region; width >= 1, height >= 2.
  ScreenConsole(std::unique_ptr<TerminalSession> session, TerminalDescription description,
                GlyphTable glyphs, int width, int height, CursorPosition start);

  void Print(std::string_view text) override;
  void LineEnd() override;
  void MoveToColumn1() override;
  void WriteStream(std::string_view text) override;
  void Restore() override;

 private:
  // Keeps what an ending signal writes in step with the model's position.
  void PrepareRestore();
  std::string RestoreBytes(int row, int column) const;

  std::unique_ptr<TerminalSession> session_;
  TerminalDescription description_;
  int width_;
  int height_;
  TerminfoTerminal terminal_;
  ScreenModel model_;
  int preparedRow_ = 0;
  int preparedColumn_ = 0;
  bool restored_ = false;
};

}  // namespace tepimola::services
