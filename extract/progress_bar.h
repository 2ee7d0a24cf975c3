#pragma once

#include <cstdint>
#include <string>

#include "extract/extraction.h"

namespace tepimola::extract {

inline constexpr int kBarCells = 50;

// The number of full cells for the bytes written so far. Worked out in 64 bits: the product
// overflows 32 bits from 42,949,673 bytes on, and gives the same count wherever it does not.
// REQUIRES: expectedLength > 0.
std::int64_t FullCells(std::int32_t bytesWritten, std::int32_t expectedLength);

// The 50 empty cells at the cursor; the cursor stays behind them.
void DrawEmptyProgressBar(Extraction& run);
// All full cells again from column 1 of the cursor's row; later cells keep what they show.
void RedrawProgressBar(Extraction& run);

// The bar as a run redraws it after every line: the cell count is worked out again only when
// the bytes reach the next cell, so a line that adds no cell costs a comparison, not a
// division, and a redraw with the cell count of the one before is the console's PrintAgain.
// It shows exactly what RedrawProgressBar shows.
class ProgressBar {
 public:
  // REQUIRES: expectedLength > 0.
  explicit ProgressBar(std::int32_t expectedLength);

  // FullCells(bytesWritten, expectedLength).
  // REQUIRES: bytesWritten is not below that of the call before.
  std::int64_t Cells(std::int32_t bytesWritten) {
    if (bytesWritten >= nextCell_) {
      Recount(bytesWritten);
    }
    return cells_;
  }

  // RedrawProgressBar(run), for run.state.bytesWritten.
  void Redraw(Extraction& run);

 private:
  void Recount(std::int32_t bytesWritten);

  std::int64_t expectedLength_;
  std::int64_t cells_ = 0;
  // The least byte count with more cells than cells_, exact: (cells_ + 1) * expectedLength
  // needs at most 37 bits.
  std::int64_t nextCell_;
  std::string overfullBar_;       // the cells beyond a full bar, when more bytes came than expected
  std::int64_t shownCells_ = -1;  // the cells of the last redraw; none before the first
};

}  // namespace tepimola::extract
