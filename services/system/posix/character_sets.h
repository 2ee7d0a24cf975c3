#pragma once

// The single-byte character sets a terminal may show, each as the Unicode characters of its
// bytes 128 to 255 (0 where the set has none there); below 128 every one of them is ASCII.

#include <array>
#include <cstdint>
#include <string_view>

namespace tepimola::services {

using UpperHalf = std::array<std::uint16_t, 128>;

// Code page 437's upper half: what the program's texts are written in.
extern const UpperHalf kCodePage437;

// The set a codeset's name gives, spelt lower case without '-' and '_' ("cp1252", "koi8r",
// "iso88592", "latin2"); nullptr for one not known.
const UpperHalf* SingleByteSet(std::string_view normalName);

}  // namespace tepimola::services
