#pragma once

// The console on a terminal that addresses its cursor: the screen model drawn through
// terminfo, with a scroll region that keeps the last row out of the window, the cursor hidden
// and the terminal's default rendition for the program's light grey on black.

#include <string>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"
#include "services/console/screen_model.h"
#include "services/system/posix/terminal/cursor_position_report.h"
#include "services/system/posix/terminal/plain_text_mode.h"
#include "services/system/posix/terminal/terminal_description.h"
#include "services/system/posix/terminal/terminal_session.h"
#include "services/system/posix/terminal/terminfo_painter.h"

namespace tepimola::services {

class ScreenMode final : public ConsoleOut {
 public:
  // REQUIRES: description has cursor addressing and a scroll region; width >= 1, height >= 3.
  ScreenMode(TerminalSession& session, TerminalDescription description, GlyphTable glyphs,
             int width, int height, CursorPosition start);

  void Print(std::string_view text) override;
  void LineEnd() override;
  void MoveToColumn1() override;
  void WriteStream(std::string_view text) override;
  // The scroll region over the whole window as it is now, the cursor shown where the model
  // stands. The session is put back by its owner.
  void Restore() override;

  // The window is now width x height. Where it still holds the screen (as wide and as tall or
  // more), the screen goes on at the new size: the cursor's position asked again (the terminal
  // may have moved what it shows), what the model knows moved with it, the scroll region set
  // again. False where the window is smaller, or the position is not told or is on the last
  // row: then GiveWay.
  bool Resize(int width, int height);
  // For a window the screen cannot go on in: the scroll region handed back, the cursor on a
  // fresh line at the bottom, where plain text goes on, still hidden.
  void GiveWay();
  // How the terminal hides and shows the cursor, for the plain text that goes on after it.
  CursorBytes Cursor() const {
    return {description_.Send(description_.hideCursor), description_.Send(description_.showCursor)};
  }

 private:
  void TakeOver(CursorPosition start);
  // Keeps what an ending or stopping signal writes in step with the model's position.
  void PrepareRestore();
  std::string RestoreBytes(int row, int column) const;
  // The scroll region over the whole window, without its size where the terminal allows.
  std::string WholeWindowRegion() const;

  TerminalSession& session_;
  TerminalDescription description_;
  int width_;
  int height_;
  int windowHeight_;  // the window's rows as last known; the model keeps height_
  TerminfoPainter terminal_;
  ScreenModel model_;
  int preparedRow_ = 0;
  int preparedColumn_ = 0;
  bool restored_ = false;
};

}  // namespace tepimola::services
