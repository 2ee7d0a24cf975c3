#include "extract/progress_bar.h"

#include <string>
#include <string_view>

namespace tepimola::extract {

namespace {

constexpr char kEmptyCell = '\xB1';  // code page 437 light shade
constexpr char kFullCell = '\xDB';   // code page 437 full block

// A redraw follows every line: up to a full bar it is a view of one constant, no allocation.
constexpr std::string_view kFullBar =
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB";
static_assert(kFullBar.size() == kBarCells &&
              kFullBar.find_first_not_of(kFullCell) == kFullBar.npos);

// The first byte count with more than `cells` cells: the least b with b * 50 >= (cells + 1) *
// expectedLength.
std::int64_t NextCell(std::int64_t cells, std::int64_t expectedLength) {
  return ((cells + 1) * expectedLength + kBarCells - 1) / kBarCells;
}

}  // namespace

std::int64_t FullCells(std::int32_t bytesWritten, std::int32_t expectedLength) {
  return std::int64_t{bytesWritten} * kBarCells / expectedLength;
}

void DrawEmptyProgressBar(Extraction& run) {
  run.console.Print(std::string(kBarCells, kEmptyCell));
}

void RedrawProgressBar(Extraction& run) {
  run.console.MoveToColumn1();
  const auto cells =
      static_cast<std::size_t>(FullCells(run.state.bytesWritten, run.state.expectedLength));
  if (cells <= kFullBar.size()) {
    run.console.Print(kFullBar.substr(0, cells));
  } else {
    run.console.Print(std::string(cells, kFullCell));
  }
}

ProgressBar::ProgressBar(std::int32_t expectedLength)
    : expectedLength_(expectedLength), nextCell_(NextCell(0, expectedLength)) {}

void ProgressBar::Recount(std::int32_t bytesWritten) {
  cells_ = FullCells(bytesWritten, static_cast<std::int32_t>(expectedLength_));
  nextCell_ = NextCell(cells_, expectedLength_);
  if (cells_ > kBarCells) {
    overfullBar_.assign(static_cast<std::size_t>(cells_), kFullCell);
  }
}

void ProgressBar::Redraw(Extraction& run) {
  run.console.MoveToColumn1();
  const std::int64_t cells = Cells(run.state.bytesWritten);
  const std::string_view bar =
      cells <= kBarCells ? kFullBar.substr(0, static_cast<std::size_t>(cells)) : overfullBar_;
  if (cells == shownCells_) {
    run.console.PrintAgain(bar);
  } else {
    run.console.Print(bar);
    shownCells_ = cells;
  }
}

}  // namespace tepimola::extract
