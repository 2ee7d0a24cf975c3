#pragma once

// Constants of the vector paths, worked out from the format: each 16-byte lane holds two
// groups, starting at byte 0 of the lane or, for a lane loaded 4 bytes later so that no load
// reaches past the groups, at byte 6. Bytes outside the two groups never count as not plain.

#include <array>
#include <cstddef>
#include <cstdint>

#include "payload/format.h"

namespace tepimola::extract::vector_lanes {

using Bytes16 = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kLaneGroups = 2;
inline constexpr std::uint8_t kZeroing = 0x80;  // a shuffle index that gives 0

struct LaneForm {
  Bytes16 lowest;  // the lowest plain code, '#'; 0 outside the groups
  Bytes16 span;    // highest less lowest: 'u' for a prefix (value 80), 'z' for data
  Bytes16 atMask;  // code & atMask == atValue: '@' or '`', the two codes the alphabet skips
  Bytes16 atValue;
  Bytes16 dataShuffle;    // 16-bit lane 4g + j: value of data symbol j of group g
  Bytes16 prefixShuffle;  // 16-bit lane 4g + j: value of group g's prefix
};

constexpr LaneForm MakeLaneForm(std::size_t start) {
  LaneForm form{};
  const std::size_t end = start + kLaneGroups * payload::kGroupSymbols;
  for (std::size_t i = 0; i < 16; ++i) {
    const bool inGroups = i >= start && i < end;
    const bool prefix = inGroups && (i - start) % payload::kGroupSymbols == 0;
    form.lowest[i] = inGroups ? '#' : 0;
    form.span[i] = !inGroups ? 0xFF : prefix ? 'u' - '#' : 'z' - '#';
    form.atMask[i] = inGroups ? 0xDF : 0;
    form.atValue[i] = inGroups ? '@' : 0xFF;
  }
  for (std::size_t lane = 0; lane < 8; ++lane) {
    const std::size_t group = start + lane / payload::kGroupBytes * payload::kGroupSymbols;
    form.dataShuffle[2 * lane] = static_cast<std::uint8_t>(group + 1 + lane % 4);
    form.dataShuffle[2 * lane + 1] = kZeroing;
    form.prefixShuffle[2 * lane] = static_cast<std::uint8_t>(group);
    form.prefixShuffle[2 * lane + 1] = kZeroing;
  }
  return form;
}

inline constexpr LaneForm kFormAt0 = MakeLaneForm(0);
inline constexpr LaneForm kFormAt6 = MakeLaneForm(6);

static_assert(static_cast<int>('u') - 37 == payload::kPrefixLimit - 1 && 'z' - 37 == 85 &&
                  '#' + 1 == '$' && '$' + 1 == '%' && ('@' & 0xDF) == '@' && ('`' & 0xDF) == '@',
              "the alphabet's edges are not where the lane tables have them");

// Added to the code's excess over '#' (looked up by that excess, at most 2) to give the symbol
// value: 27 for '#', 59 for '$', code - 37 from '%' on.
inline constexpr Bytes16 kValueFromExcess = {27, 58, 0xFE};

// 86 times a trit of 0, 1 or 2: the trit's part of a byte.
inline constexpr Bytes16 kTritTimesBase = {0, payload::kBase, 2 * payload::kBase};

// Per 16-bit lane 4g + j: 65536 / 3^(j+1), rounded up, so the high half of prefix times it is
// prefix / 3^(j+1) for every prefix below 81; lane 3 gives 0, the prefix's missing fifth trit.
inline constexpr std::array<std::uint16_t, 8> kNextTritDivisors = {21846, 7282, 2428, 0,
                                                                   21846, 7282, 2428, 0};

// 0 to 31, for masking the bytes before a line end.
inline constexpr std::array<std::uint8_t, 32> kByteIndex = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

}  // namespace tepimola::extract::vector_lanes
