#pragma once

// What the screen model asks of a terminal. Rows and columns are 1-based screen positions.
// A terminal collects an operation's requests and sends them when told to flush.

#include <string_view>

namespace tepimola::services {

class ScreenPainter {
 public:
  virtual ~ScreenPainter() = default;

  // The cursor to (row, column), whatever it stood on before.
  virtual void MoveCursor(int row, int column) = 0;
  // The code page 437 characters into the cells from the cursor on, in the default rendition.
  // REQUIRES: they all fit on the cursor's row.
  virtual void ShowGlyphs(std::string_view cp437) = 0;
  // Rows 1 to H - 1 up by one, a blank row opened at H - 1; row H stays. Leaves the cursor
  // anywhere.
  virtual void ScrollWindow() = 0;
  virtual void Bell() = 0;
  // Sends what was collected; nothing when nothing was.
  virtual void Flush() = 0;
};

}  // namespace tepimola::services
