#pragma once

// The payload text: a file as printable symbols, five for every four bytes, in lines.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tepimola::tools {

// The shipped payload's lines, as the program has always carried it.
inline constexpr std::size_t kPayloadLineWidth = 63;
// The lines of a text made from any other file, by the packer and by the build: 13,107 whole
// groups, 64 KiB with the line end. The bar is redrawn after every line, so this bounds the
// redraws of the largest file (2^31 - 1 bytes) to 40,960, and its redirected stream to about
// 2 MB; a text in lines of 63 would send 135 MB for 256 MiB.
inline constexpr std::size_t kPackedLineWidth = 65535;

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
