#include "extract/progress_bar.h"

#include <string>
#include <string_view>

namespace tepimola::extract {

namespace {

constexpr char kEmptyCell = '\xB1';  // code page 437 light shade
constexpr char kFullCell = '\xDB';   // code page 437 full block

}  // namespace

std::int64_t FullCells(std::int32_t bytesWritten, std::int32_t expectedLength) {
  return std::int64_t{bytesWritten} * kBarCells / expectedLength;
}

void DrawEmptyProgressBar(Extraction& run) {
  run.console.Print(std::string(kBarCells, kEmptyCell));
}

void RedrawProgressBar(Extraction& run) {
  // A redraw follows every line: up to a full bar it is a view of one constant, no allocation.
  static constexpr std::string_view kFullBar =
      "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
      "\xDB\xDB"
      "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
      "\xDB\xDB";
  static_assert(kFullBar.size() == kBarCells &&
                kFullBar.find_first_not_of(kFullCell) == kFullBar.npos);
  run.console.MoveToColumn1();
  const auto cells =
      static_cast<std::size_t>(FullCells(run.state.bytesWritten, run.state.expectedLength));
  if (cells <= kFullBar.size()) {
    run.console.Print(kFullBar.substr(0, cells));
  } else {
    run.console.Print(std::string(cells, kFullCell));
  }
}

}  // namespace tepimola::extract
