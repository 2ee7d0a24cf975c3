#pragma once

// The payload text: a file as printable symbols, five for every four bytes, in lines of 63.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tepimola::tools {

inline constexpr std::size_t kPayloadLineWidth = 63;

// The symbols of `bytes` without line breaks: prefix and data symbols per group of four bytes,
// a prefix and k data symbols for a last group of k < 4; no bytes give no symbols.
std::string EncodeSymbols(std::span<const unsigned char> bytes);

// `symbols` cut into lines of `width` characters (the last holds the rest), each ended by '\n';
// no symbols give no lines, and a width of 0 puts everything on one line.
std::string SplitIntoLines(std::string_view symbols, std::size_t width = kPayloadLineWidth);

// The sum of the symbol values of every character of `symbols`, ANDed with 255 after each
// addition (0 to 255); line ends are not symbols, so callers leave them out.
int TextChecksum(std::string_view symbols);

}  // namespace tepimola::tools
