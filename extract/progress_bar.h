#pragma once

#include <cstdint>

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

}  // namespace tepimola::extract
