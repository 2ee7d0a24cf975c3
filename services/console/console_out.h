#pragma once

// services/console: what the run shows, on a screen, a teletype or a redirected stream, and
// the terminal taken over for it. Never touches the output file.
//
// The console operations the extraction uses. All texts are code page 437.

#include <string_view>

namespace tepimola::services {

class ConsoleOut {
 public:
  virtual ~ConsoleOut() = default;

  // Shows the text at the cursor, after a line end when it does not fit in the rest of the row.
  // An empty text shows nothing and does not move the cursor.
  virtual void Print(std::string_view text) = 0;
  // Print(text) again, where the caller knows that `text` is what its last print showed and
  // that nothing but MoveToColumn1 came since (a redraw of the bar with no new cell): a console
  // need not work the text out again, and may send it later with whatever comes next.
  virtual void PrintAgain(std::string_view text) { Print(text); }
  // The cursor goes to column 1 of the next row.
  virtual void LineEnd() = 0;
  void PrintLine(std::string_view text) {
    Print(text);
    LineEnd();
  }
  // Column 1 of the current row; shows nothing, scrolls nothing.
  virtual void MoveToColumn1() = 0;

  // Bytes for standard output as a stream, at the cursor: the failure report.
  virtual void WriteStream(std::string_view text) = 0;
  // Takes in what the terminal still owes the console (answers that came late), so that a key
  // read next is the user's. Nothing to do off a terminal.
  virtual void SettleInput() {}
  // Puts the console back as it was found; the end of every run calls it once.
  virtual void Restore() = 0;
};

}  // namespace tepimola::services
