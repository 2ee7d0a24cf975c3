#pragma once

#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// Decodes one payload line: appends its bytes to the output file, carries the decoder state on
// (a group may run across the line end) and redraws the progress bar. A byte outside 0 to 255
// raises error 5 before anything of it is written. Plain whole groups take the fast path of
// decode_groups.h; bytes, state and faults are those of DecodeLineExact.
// REQUIRES: the output file is open and state.expectedLength is set.
void DecodeLine(std::string_view line, Extraction& run);

// The same decoding one symbol at a time, with no fast path: the reference DecodeLine must
// agree with in bytes, state and faults.
void DecodeLineExact(std::string_view line, Extraction& run);

}  // namespace tepimola::extract
