#pragma once

// The screen model's terminal on the Windows console: cells written into the console's screen
// buffer where its visible window stands, light grey on black, the cursor set after each
// operation. The console keeps its own cursor; the cells are written beside it, so nothing of
// the console's own line wrapping or scrolling takes part.

#include <string>
#include <string_view>

#include "services/console/screen_painter.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

class ConsolePainter final : public ScreenPainter {
 public:
  // Screen row 1, column 1 is the buffer cell (left, top); the screen is width x height.
  ConsolePainter(SystemCalls& system, HANDLE console, SHORT left, SHORT top, int width, int height);

  void MoveCursor(int row, int column) override;
  void ShowGlyphs(std::string_view cp437) override;
  void ScrollWindow() override;
  void Bell() override;
  // The console's cursor to where the operations since the last flush left it; nothing when
  // there were none.
  void Flush() override;

  // The characters of code page 437 as the console shows them, 0 to 31 as glyphs too.
  static std::wstring Glyphs(std::string_view cp437);

 private:
  COORD Cell(int row, int column) const;

  SystemCalls& system_;
  HANDLE console_;
  SHORT left_;
  SHORT top_;
  int width_;
  int height_;
  int row_ = 1;
  int column_ = 1;
  bool cursorOwed_ = false;  // the console's cursor is not yet where row_ and column_ say
};

}  // namespace tepimola::services
