#pragma once

// A terminal for the screen model: a grid of cells that shows what reaches it, with a cursor
// that is lost after the last column (as a real terminal's wrap state cannot be relied on).

#include <string>
#include <string_view>
#include <vector>

#include "services/console/screen_painter.h"

namespace tepimola::testing {

class FakeTerminal final : public services::ScreenPainter {
 public:
  FakeTerminal(int width, int height)
      : width_(width),
        rows_(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.')) {
  }

  void MoveCursor(int row, int column) override {
    log.push_back("move " + std::to_string(row) + "," + std::to_string(column));
    row_ = row;
    column_ = column;
  }
  void ShowGlyphs(std::string_view cp437) override {
    log.push_back("show " + std::string(cp437));
    for (const char c : cp437) {
      if (row_ < 1 || column_ < 1 || column_ > width_) {
        lostCursorWrites += 1;
        continue;
      }
      rows_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
      column_ = column_ == width_ ? 0 : column_ + 1;  // a wrap state nobody may rely on
      if (column_ == 0) {
        row_ = 0;
      }
    }
  }
  void ScrollWindow() override {
    log.emplace_back("scroll");
    rows_.erase(rows_.begin());
    rows_.insert(rows_.end() - 1, std::string(static_cast<std::size_t>(width_), ' '));
    row_ = 0;
    column_ = 0;
  }
  void Bell() override { log.emplace_back("bell"); }
  void Flush() override {
    if (!log.empty() && log.back() != "flush") {
      log.emplace_back("flush");
    }
  }

  // The screen's rows, '.' where nothing was ever shown.
  const std::vector<std::string>& Rows() const { return rows_; }
  void SetRow(int row, std::string text) { rows_[static_cast<std::size_t>(row - 1)] = text; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

  std::vector<std::string> log;
  int lostCursorWrites = 0;

 private:
  int width_;
  std::vector<std::string> rows_;
  int row_ = 0;  // 0: unknown
  int column_ = 0;
};

}  // namespace tepimola::testing
