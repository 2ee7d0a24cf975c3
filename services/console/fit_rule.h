#pragma once

#include <cstddef>

namespace tepimola::services {

// Texts this long never fit, whatever the width: the screen counts their length in a byte.
inline constexpr std::size_t kAlwaysTooLong = 256;

// Whether a print of `length` characters at `column` of a `width`-column row must start on a
// new row: it is longer than the room left and the row is not empty.
constexpr bool NeedsLineEndFirst(std::size_t length, int column, int width) {
  const bool tooLong = length >= kAlwaysTooLong || static_cast<long>(length) > width - column + 1;
  return tooLong && column != 1;
}

}  // namespace tepimola::services
