#include "extract/progress_bar.h"

#include <string>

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
  run.console.MoveToColumn1();
  const std::int64_t cells = FullCells(run.state.bytesWritten, run.state.expectedLength);
  run.console.Print(std::string(static_cast<std::size_t>(cells), kFullCell));
}

}  // namespace tepimola::extract
