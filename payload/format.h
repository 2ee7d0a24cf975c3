#pragma once

// The payload text's format (FORMAT.md beside this file), defined once for the decoder, its
// fast path, the payload maker and the encoder.

#include <cstddef>
#include <cstdint>

namespace tepimola::payload {

// A group: one prefix symbol and four data symbols stand for four bytes.
inline constexpr std::size_t kGroupSymbols = 5;
inline constexpr std::size_t kGroupBytes = 4;
// The number of data values: a byte is its data value plus kBase times its trit (0, 1 or 2).
inline constexpr int kBase = 86;
// Prefix values below this are four trits, the only ones the maker writes; 81 to 85 arise only
// in damaged text and make a group of five data symbols.
inline constexpr int kPrefixLimit = 81;
// Added to a prefix value to give the register its trits: 3 to the 5th, so the register stays
// at 4 or above while the group lasts.
inline constexpr int kPrefixOffset = 243;

// The value a character stands for: c - 37 from '%' (37) on, (c - 37) * 32 + 91 below it, so
// '#' and '$' give 27 and 59. Every code maps, in the alphabet or not.
constexpr std::int16_t SymbolValue(unsigned char code) {
  return static_cast<std::int16_t>(code >= 37 ? code - 37 : (code - 37) * 32 + 91);
}

// The 86 characters of the text, one for each value 0 to 85: '#', '$' and '%' to 'z' without
// '@' and '`' (whose values 27 and 59 '#' and '$' carry).
constexpr bool InAlphabet(unsigned char code) {
  return code == '#' || code == '$' || (code >= '%' && code <= 'z' && code != '@' && code != '`');
}

// The alphabet's character for a value 0 to 85.
constexpr char SymbolFor(int value) {
  return value == 27 ? '#' : value == 59 ? '$' : static_cast<char>(value + 37);
}

// Every value's character is in the alphabet and maps back to it.
constexpr bool AlphabetRoundTrips() {
  int inAlphabet = 0;
  for (int code = 0; code < 256; ++code) {
    inAlphabet += InAlphabet(static_cast<unsigned char>(code)) ? 1 : 0;
  }
  for (int value = 0; value < kBase; ++value) {
    const auto code = static_cast<unsigned char>(SymbolFor(value));
    if (!InAlphabet(code) || SymbolValue(code) != value) {
      return false;
    }
  }
  return inAlphabet == kBase;
}
static_assert(AlphabetRoundTrips(), "the alphabet is not one character for each value");

}  // namespace tepimola::payload
