#pragma once

#include <cstddef>
#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// The fast path of the decoder, for the plain bulk of a payload: whole groups of five symbols
// whose prefix value is below 81, whose five characters all lie in the 86-character alphabet and
// whose four bytes all lie in 0 to 255. Such a group writes its four bytes, adds its five values
// to the checksum and leaves the register at 3 ((p + 243) / 81 for p below 81), exactly as five
// symbol-by-symbol steps would. Decodes such groups from the front of `symbols` and stops
// before the first one that is not plain or not whole; returns the characters it took, a
// multiple of 5. Whatever it leaves is for the exact path.
// REQUIRES: run.state.tritRegister < 4 (the next symbol is a prefix); the output file is open.
std::size_t DecodePlainGroups(std::string_view symbols, Extraction& run);

}  // namespace tepimola::extract
