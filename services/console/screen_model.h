#pragma once

// The text screen the console keeps for itself: its own position, the cells it has shown and
// where the terminal's cursor stands. It never reads the terminal back; it only drives it.

#include <map>
#include <string_view>
#include <vector>

#include "services/console/screen_painter.h"

namespace tepimola::services {

class ScreenModel {
 public:
  // A screen of width x height cells whose cursor stands at (row, column), clamped to the
  // screen; a cursor on row `height` moves up a row and the window scrolls at the first output.
  // REQUIRES: width >= 1, height >= 2.
  ScreenModel(ScreenPainter& terminal, int width, int height, int row, int column);

  // The console operations. What a print or line end sends goes out in one flush; cells that
  // already show the character are not sent again, and the cursor is placed only before a
  // cell that is, so a redraw of the same bar sends nothing.
  void Print(std::string_view text);
  void LineEnd();
  // Sends nothing: the cursor is hidden, and the next cell sent is placed anyway. After a print
  // that did not fit on its row and went on below, column 1 of the row it began on, so that a
  // redraw of a bar wider than the screen paints the same rows again instead of creeping down
  // one row each time; otherwise column 1 of the current row.
  void MoveToColumn1();
  // Bytes of a stream at the cursor: CR is column 1, LF the next row; no fit rule. A line end
  // or a stream after a redraw that stopped short of where the earlier prints went (a wrapped
  // bar redrawn from the row it began on) starts where they ended, below the whole bar.
  void Stream(std::string_view text);
  // A pending wrap done, so that whatever comes after the run overwrites nothing shown.
  void FinishPendingWrap();
  // The terminal cursor to where a line end or a stream would start, wherever the terminal's
  // cursor was.
  void SettleCursor();
  // Nothing the terminal shows is known any more (it was in other hands): every cell is sent
  // again and the cursor placed anew.
  void Forget();
  // The window is now width x height, and what it shows stands `rowShift` rows lower than
  // before (the terminal found its cursor on TerminalRow() + rowShift): the model goes on at
  // the new size, what it knows shifted with it, the cursor placed anew before the next cell.
  // REQUIRES: width >= 1, height >= 2, TerminalRow() + rowShift < height.
  void Resize(int width, int height, int rowShift);
  // The row the terminal's cursor stands on, as far as this model sent it there.
  int TerminalRow() const { return terminalRow_; }

  int Row() const { return row_; }
  // W + 1 while a wrap is pending.
  int Column() const { return column_; }
  // Where a line end or a stream would start from: the cursor, or the end of the prints it
  // went back over.
  int FollowingRow() const { return AfterRedraw() ? endRow_ : row_; }
  int FollowingColumn() const { return AfterRedraw() ? endColumn_ : column_; }

 private:
  void StartOutput();
  // Whether the prints since the last move to column 1 stopped short of the earlier ones' end.
  bool AfterRedraw() const {
    return redrawing_ && (row_ < endRow_ || (row_ == endRow_ && column_ < endColumn_));
  }
  // Past the bar a redraw went back over, before anything that is not a print of it.
  void LeaveRedraw();
  void NoteEnd();
  void Character(unsigned char code);
  void Cell(int code);
  void NextRow();
  void AdvanceRow();
  void ScrollWindow();
  void PlaceTerminalCursor();
  void ClearWindow();

  ScreenPainter& terminal_;
  int width_;
  int height_;
  int row_;
  int column_;
  bool scrollAtFirstOutput_ = false;
  // What each cell shows, -1 while unknown (nothing was shown there in this run), by row: only
  // the rows the run has reached are kept, so memory does not grow with the window.
  std::map<int, std::vector<int>> rows_;
  // Where the terminal's cursor stands, when known; unknown after the last column was
  // written, since terminals differ in what their wrap state does next. Its row is known
  // throughout: a wrap state stays on its row, and a scroll leaves the cursor on the bottom one.
  bool terminalCursorKnown_ = false;
  int terminalRow_;
  int terminalColumn_ = 0;
  // The row the last print began on (followed through scrolls), and whether it went on below.
  int printRow_ = 0;
  bool printWrapped_ = false;
  // Where the prints ended before the last move to column 1 (followed through scrolls), and
  // whether the prints since then redraw them.
  bool redrawing_ = false;
  int endRow_ = 0;
  int endColumn_ = 0;
};

}  // namespace tepimola::services
