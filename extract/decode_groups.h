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

// StageSymbols(text, length, size, staged), whichever path implements it:
//   On entry:
//     - `length` <= `size`; `text` has `size` characters and `staged` room for as many.
//   On return:
//     - staged[0, length) holds text[0, length); staged[length, size) may have been written;
//     - the result's low 8 bits are the sum of the symbol values of text[0, length) modulo
//       256, as the checksum grows; the higher bits mean nothing;
//     - nothing outside text[0, size) is read.
//   It gathers the payload's symbols without their line ends, so groups that a line end
//   splits are decoded whole like any other; reading and writing past `length` lets a vector
//   take a line's last symbols in one step.
using SymbolStager = std::uint32_t (*)(const char* text, std::size_t length, std::size_t size,
                                       unsigned char* staged);

// FindLineFeeds(text, size, at, room), whichever path implements it:
//   On return:
//     - the result n is the number of '\n' in text[0, size), but at most `room`;
//     - at[0, n) hold the offsets of the first n of them, in increasing order;
//     - nothing outside text[0, size) is read.
//   The decoder finds a batch's line ends first, with loads at fixed strides, and then stages
//   each line from where it is known to start: staging each line from where the stager found
//   the one before to end would chain every load to the load before it.
using LineFeedFinder = std::size_t (*)(const char* text, std::size_t size, std::uint32_t* at,
                                       std::size_t room);

}  // namespace tepimola::extract
