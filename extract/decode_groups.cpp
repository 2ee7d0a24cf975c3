#include "extract/decode_groups.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "payload/format.h"

namespace tepimola::extract {

namespace {

using payload::InAlphabet;
using payload::kBase;
using payload::kGroupBytes;
using payload::kGroupSymbols;
using payload::kPrefixLimit;
using payload::SymbolValue;

constexpr std::uint64_t kNotPlain = 0x100;  // above any byte: marks a lane that must not pass
constexpr std::uint64_t kLaneHighBytes = 0xFF00FF00FF00FF00;
// Decoded on the stack, then appended at once; small enough for the lane sums below.
constexpr std::size_t kChunkGroups = 256;

// Per character: as the j-th data symbol its value in 16-bit lane j (kNotPlain outside the
// alphabet); as a prefix the four trits times 86 in lanes 0 to 3, least significant first
// (kNotPlain in lane 0 outside the alphabet or for a value of 81 or more).
struct Tables {
  std::array<std::array<std::uint64_t, 256>, kGroupBytes> data{};
  std::array<std::uint64_t, 256> prefix{};
};

constexpr Tables MakeTables() {
  Tables tables;
  for (int code = 0; code < 256; ++code) {
    const auto i = static_cast<std::size_t>(code);
    const auto character = static_cast<unsigned char>(code);
    const int value = SymbolValue(character);
    const std::uint64_t data =
        InAlphabet(character) ? static_cast<std::uint64_t>(value) : kNotPlain;
    for (std::size_t lane = 0; lane < kGroupBytes; ++lane) {
      tables.data[lane][i] = data << (16 * lane);
    }
    if (!InAlphabet(character) || value >= kPrefixLimit) {
      tables.prefix[i] = kNotPlain;
      continue;
    }
    int trits = value;
    for (std::size_t lane = 0; lane < kGroupBytes; ++lane) {
      tables.prefix[i] |= static_cast<std::uint64_t>(kBase * (trits % 3)) << (16 * lane);
      trits /= 3;
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

// The sum of the four 16-bit lanes, each weighted.
constexpr std::uint32_t LaneSum(std::uint64_t lanes, const std::uint32_t (&weight)[kGroupBytes]) {
  std::uint32_t sum = 0;
  for (std::size_t lane = 0; lane < kGroupBytes; ++lane) {
    sum += static_cast<std::uint32_t>((lanes >> (16 * lane)) & 0xFFFF) * weight[lane];
  }
  return sum;
}

// Four 16-bit lanes of values up to 255 as four bytes, lane 0 first.
inline void StoreLanes(std::uint64_t lanes, unsigned char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t packed = (lanes | lanes >> 8) & 0x0000FFFF0000FFFF;
    packed |= packed >> 16;
    const auto bytes = static_cast<std::uint32_t>(packed);
    std::memcpy(out, &bytes, kGroupBytes);
  } else {
    for (std::size_t lane = 0; lane < kGroupBytes; ++lane) {
      out[lane] = static_cast<unsigned char>(lanes >> (16 * lane));
    }
  }
}

}  // namespace

std::size_t DecodePlainGroups(std::string_view symbols, Extraction& run) {
  const auto* const text = reinterpret_cast<const unsigned char*>(symbols.data());
  const std::size_t wholeGroups = symbols.size() / kGroupSymbols;
  std::size_t group = 0;
  unsigned char bytes[kChunkGroups * kGroupBytes];
  for (;;) {
    const std::size_t chunkEnd = std::min(wholeGroups, group + kChunkGroups);
    const std::size_t chunkStart = group;
    // Lane sums over the chunk: data values (at most 85 each) and trits times 86 (at most 172
    // each); a chunk is small enough that no lane overflows 16 bits.
    std::uint64_t dataSums = 0;
    std::uint64_t tritSums = 0;
    unsigned char* out = bytes;
    for (; group < chunkEnd; ++group) {
      const unsigned char* const s = text + group * kGroupSymbols;
      const std::uint64_t data = kTables.data[0][s[1]] | kTables.data[1][s[2]] |
                                 kTables.data[2][s[3]] | kTables.data[3][s[4]];
      const std::uint64_t trits = kTables.prefix[s[0]];
      // Each lane is a byte: data value plus 86 times its trit. A lane above 255 is a byte out
      // of range or a flagged character: the group is left to the exact path.
      const std::uint64_t lanes = data + trits;
      if ((lanes & kLaneHighBytes) != 0) {
        break;
      }
      StoreLanes(lanes, out);
      out += kGroupBytes;
      dataSums += data;
      tritSums += trits;
    }
    const std::size_t decoded = group - chunkStart;
    if (decoded > 0) {
      // The prefix values are the trits again, weighted 1, 3, 9 and 27.
      static constexpr std::uint32_t kOnes[] = {1, 1, 1, 1};
      static constexpr std::uint32_t kPowersOfThree[] = {1, 3, 9, 27};
      const std::uint32_t sum =
          LaneSum(dataSums, kOnes) + LaneSum(tritSums, kPowersOfThree) / std::uint32_t{kBase};
      DecoderState& state = run.state;
      run.files.AppendBytes(kOutputFileNumber, bytes, decoded * kGroupBytes);
      state.bytesWritten += static_cast<std::int32_t>(decoded * kGroupBytes);
      state.checksum =
          static_cast<std::int16_t>((static_cast<std::uint32_t>(state.checksum) + sum) & 255);
      state.tritRegister = 3;
    }
    if (group < chunkEnd || group == wholeGroups) {
      return group * kGroupSymbols;
    }
  }
}

}  // namespace tepimola::extract
