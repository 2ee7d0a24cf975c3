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

}  // namespace tepimola::extract
