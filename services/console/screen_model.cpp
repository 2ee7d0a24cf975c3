#include "services/console/screen_model.h"

#include <algorithm>

#include "services/console/control_codes.h"
#include "services/console/fit_rule.h"

namespace tepimola::services {

namespace {

constexpr int kBlank = ' ';

}  // namespace

ScreenModel::ScreenModel(ScreenPainter& terminal, int width, int height, int row, int column)
    : terminal_(terminal),
      width_(width),
      height_(height),
      row_(std::clamp(row, 1, height)),
      column_(std::clamp(column, 1, width)),
      terminalRow_(row_) {
  if (row_ == height_) {
    row_ = height_ - 1;
    scrollAtFirstOutput_ = true;
  }
}

void ScreenModel::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  StartOutput();
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    NextRow();
  }
  // A row begun at a pending wrap is the next one.
  printRow_ = column_ == width_ + 1 ? row_ + 1 : row_;
  printWrapped_ = false;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    Character(code);
    // Only a wrap goes on below: after a line end or a cursor move the print starts anew.
    if (code < 0x20 && code != 0x07 && code != 0x09) {
      printRow_ = row_;
      redrawing_ = false;
    }
  }
  printWrapped_ = printRow_ != row_;
  NoteEnd();
  terminal_.Flush();
}

void ScreenModel::NoteEnd() {
  if (!redrawing_ || !AfterRedraw()) {
    endRow_ = row_;
    endColumn_ = column_;
  }
}

void ScreenModel::LeaveRedraw() {
  if (AfterRedraw()) {
    row_ = endRow_;
    column_ = endColumn_;
  }
  redrawing_ = false;
}

void ScreenModel::LineEnd() {
  LeaveRedraw();
  printWrapped_ = false;
  StartOutput();
  NextRow();
  terminal_.Flush();
}

// Nothing reaches the terminal: the cursor is hidden, and the next output places it.
void ScreenModel::MoveToColumn1() {
  if (!redrawing_) {
    endRow_ = row_;
    endColumn_ = column_;
  }
  redrawing_ = true;
  column_ = 1;
  if (printWrapped_) {
    row_ = std::max(printRow_, 1);
  }
}

void ScreenModel::Stream(std::string_view text) {
  if (text.empty()) {
    return;
  }
  LeaveRedraw();
  printWrapped_ = false;
  StartOutput();
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '\r') {
      column_ = 1;
    } else if (code == '\n') {
      AdvanceRow();
    } else {
      Character(code);
    }
  }
  terminal_.Flush();
}

void ScreenModel::FinishPendingWrap() {
  LeaveRedraw();
  if (column_ == width_ + 1) {
    NextRow();
    terminal_.Flush();
  }
}

void ScreenModel::SettleCursor() {
  LeaveRedraw();
  if (scrollAtFirstOutput_) {
    // Nothing was shown: the cursor goes back to where it was found.
    terminal_.MoveCursor(height_, column_);
    terminalRow_ = height_;
  } else {
    terminalCursorKnown_ = false;
    PlaceTerminalCursor();
  }
  terminal_.Flush();
}

void ScreenModel::Forget() {
  rows_.clear();
  terminalCursorKnown_ = false;
}

void ScreenModel::Resize(int width, int height, int rowShift) {
  // Cells a wider row adds are unknown; rows shifted off the window or onto its last row are
  // not kept.
  std::map<int, std::vector<int>> moved;
  for (auto& [row, cells] : rows_) {
    const int to = row + rowShift;
    if (to >= 1 && to < height) {
      cells.resize(static_cast<std::size_t>(width), -1);
      moved.emplace(to, std::move(cells));
    }
  }
  rows_ = std::move(moved);
  terminalRow_ += rowShift;
  printRow_ += rowShift;
  endRow_ += rowShift;
  if (scrollAtFirstOutput_) {
    // Found on the last row and nothing shown yet: the cursor is no longer on the last row.
    scrollAtFirstOutput_ = false;
    row_ = terminalRow_;
  } else {
    row_ += rowShift;
  }
  width_ = width;
  height_ = height;
  row_ = std::clamp(row_, 1, height_ - 1);
  column_ = std::min(column_, width_ + 1);
  endColumn_ = std::min(endColumn_, width_ + 1);
  terminalCursorKnown_ = false;
}

void ScreenModel::StartOutput() {
  if (scrollAtFirstOutput_) {
    scrollAtFirstOutput_ = false;
    ScrollWindow();
  }
}

void ScreenModel::Character(unsigned char code) {
  switch (EffectOf(code, row_, column_, width_, height_)) {
    case CodeEffect::kCell:
      Cell(code);
      break;
    case CodeEffect::kBell:
      terminal_.Bell();
      break;
    case CodeEffect::kTab:
      do {
        Cell(kBlank);
      } while (!AtTabStop(column_));
      break;
    case CodeEffect::kNextRow:
      NextRow();
      break;
    case CodeEffect::kClearWindow:
      ClearWindow();
      break;
    case CodeEffect::kMoved:
      break;
  }
}

void ScreenModel::Cell(int code) {
  if (column_ == width_ + 1) {
    NextRow();
  }
  std::vector<int>& row = rows_[row_];
  if (row.empty()) {
    row.assign(static_cast<std::size_t>(width_), -1);
  }
  int& shown = row[static_cast<std::size_t>(column_ - 1)];
  if (shown != code) {
    PlaceTerminalCursor();
    const char glyph = static_cast<char>(code);
    terminal_.ShowGlyphs(std::string_view(&glyph, 1));
    shown = code;
    terminalCursorKnown_ = column_ < width_;
    terminalColumn_ = column_ + 1;
  }
  ++column_;
}

void ScreenModel::NextRow() {
  column_ = 1;
  AdvanceRow();
}

void ScreenModel::AdvanceRow() {
  if (row_ < height_ - 1) {
    ++row_;
  } else {
    ScrollWindow();
  }
}

void ScreenModel::ScrollWindow() {
  terminal_.ScrollWindow();
  terminalCursorKnown_ = false;
  terminalRow_ = height_ - 1;
  --printRow_;
  --endRow_;
  // Each row up by one; the one opened at the bottom of the window shows blanks.
  std::map<int, std::vector<int>> moved;
  for (auto& [row, cells] : rows_) {
    if (row > 1 && row < height_) {
      moved.emplace(row - 1, std::move(cells));
    }
  }
  moved[height_ - 1].assign(static_cast<std::size_t>(width_), kBlank);
  rows_ = std::move(moved);
}

void ScreenModel::PlaceTerminalCursor() {
  if (!terminalCursorKnown_ || terminalRow_ != row_ || terminalColumn_ != column_) {
    terminal_.MoveCursor(row_, column_);
    terminalCursorKnown_ = true;
    terminalRow_ = row_;
    terminalColumn_ = column_;
  }
}

void ScreenModel::ClearWindow() {
  for (row_ = 1; row_ < height_; ++row_) {
    for (column_ = 1; column_ <= width_; ++column_) {
      Cell(kBlank);
      --column_;  // Cell advanced it
    }
  }
  row_ = 1;
  column_ = 1;
}

}  // namespace tepimola::services
