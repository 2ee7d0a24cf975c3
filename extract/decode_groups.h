#pragma once

#include <cstddef>
#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// The fast path of the decoder, for the plain bulk of a payload. A plain group is five symbols
// whose prefix value is below the prefix limit (81), whose five characters all lie in the
// 86-character alphabet and whose four bytes all lie in 0 to 255.
//
// On entry:
//   - AwaitsPrefix(run.state): the first character of `symbols` is a prefix;
//   - the output file is open.
// On return:
//   - the plain whole groups at the front of `symbols` are decoded, up to (not including) the
//     first group that is not plain or not whole; the result is the characters taken, a
//     multiple of 5;
//   - their bytes are appended in order, bytesWritten counts them, the checksum holds their
//     symbol values and the register is 3, so AwaitsPrefix(run.state) still holds;
//   - nothing of the first group not taken is written or counted.
// Why that is enough: for a prefix p below 81 the register starts at p + 243 and falls to 3
// after the fourth data symbol ((p + 243) / 81 = 3), so each plain group ends exactly where the
// symbol-by-symbol steps would end it, with the same bytes, sum and register. A group that
// could fault (a byte out of range) is never taken, so error 5 is always raised by the exact
// path at the very byte. Whatever is left is for the exact path.
std::size_t DecodePlainGroups(std::string_view symbols, Extraction& run);

}  // namespace tepimola::extract
