#pragma once

#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// Decodes one payload line one symbol at a time, by the rules themselves: appends its bytes to
// the output file, carries the decoder state on (a group may run across the line end) and
// redraws the progress bar. A byte outside 0 to 255, or one more than kMostBytesWritten, raises
// error 5 (each at a site of its own) before anything of it is written. The reference that
// DecodeLines must agree with in bytes, states, redraws, writes and faults. REQUIRES: the output
// file is open and state.expectedLength is set.
void DecodeLineExact(std::string_view line, Extraction& run);

// The symbols of DecodeLineExact without the redraw at the line's end: a part of a line, for a
// text read in pieces that a line end need not close (text_in_pieces.h).
// REQUIRES: as DecodeLineExact.
void DecodeSymbolsExact(std::string_view symbols, Extraction& run);

}  // namespace tepimola::extract
