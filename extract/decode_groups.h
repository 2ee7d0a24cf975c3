#pragma once

#include <cstddef>
#include <cstdint>

namespace tepimola::extract {

// The fast path of the decoder, for the plain bulk of a payload. A plain group is five symbols
// whose prefix value is below the prefix limit (81), whose five characters all lie in the
// 86-character alphabet and whose four bytes all lie in 0 to 255.
//
// DecodePlainGroups(symbols, groups, bytes), whichever path implements it:
//   On entry:
//     - `symbols` holds `groups` whole groups, 5 * groups characters, the first a prefix;
//     - `bytes` has room for 4 * groups bytes.
//   On return:
//     - the result n is the number of plain groups at the front of `symbols`, up to (not
//       including) the first group that is not plain;
//     - bytes[0, 4n) hold their bytes in order, and nothing of `bytes` past them is written;
//     - nothing outside the groups given is read.
//   Why that is enough: for a prefix p below 81 the register starts at p + 243 and falls to 3
//   after the fourth data symbol ((p + 243) / 81 = 3), so each plain group ends exactly where
//   the symbol-by-symbol steps would end it, with the same bytes and register, and the
//   checksum gains the values of its five characters whoever decodes them. A group that could
//   fault (a byte out of range) is never taken, so error 5 is always raised by the exact steps
//   at the very byte. Whatever is left is for the exact steps.
using PlainGroupDecoder = std::size_t (*)(const unsigned char* symbols, std::size_t groups,
                                          unsigned char* bytes);

// StageLine(text, size, staged, valueSum), whichever path implements it:
//   On entry:
//     - `text` has `size` characters and `staged` room for as many.
//   On return:
//     - the result n is the number of characters before the first '\n' of the text, or `size`
//       when it holds none;
//     - staged[0, n) holds them; staged[n, size) may have been written;
//     - the low 8 bits of `valueSum` have grown by the sum of their symbol values, as the
//       checksum does (modulo 256); the higher bits mean nothing.
//   It gathers the payload's symbols without their line ends, so groups that a line end
//   splits are decoded whole like any other.
using LineStager = std::size_t (*)(const char* text, std::size_t size, unsigned char* staged,
                                   std::uint32_t& valueSum);

}  // namespace tepimola::extract
