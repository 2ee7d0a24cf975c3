#include "extract/decode_groups.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "extract/symbol_value.h"

namespace tepimola::extract {

namespace {

constexpr int kGroupSymbols = 5;
constexpr int kGroupBytes = 4;
constexpr std::uint64_t kNotPlain = 0x100;  // above any byte: marks a lane that must not pass
constexpr std::uint64_t kLaneHighBytes = 0xFF00FF00FF00FF00;
constexpr std::size_t kChunkGroups = 1024;  // decoded on the stack, then appended at once

constexpr bool InAlphabet(int code) {
  return code == '#' || code == '$' || (code >= '%' && code <= 'z' && code != '@' && code != '`');
}

// Per character: its value as a data symbol (kNotPlain outside the alphabet), and as a prefix
// the four trits times 86 in 16-bit lanes, least significant first (kNotPlain in lane 0 outside
// the alphabet or for a value of 81 or more).
struct Tables {
  std::array<std::uint64_t, 256> data{};
  std::array<std::uint64_t, 256> prefix{};
};

constexpr Tables MakeTables() {
  Tables tables;
  for (int code = 0; code < 256; ++code) {
    const auto i = static_cast<std::size_t>(code);
    const int value = SymbolValue(static_cast<unsigned char>(code));
    if (!InAlphabet(code)) {
      tables.data[i] = kNotPlain;
      tables.prefix[i] = kNotPlain;
      continue;
    }
    tables.data[i] = static_cast<std::uint64_t>(value);
    if (value >= 81) {
      tables.prefix[i] = kNotPlain;
      continue;
    }
    int trits = value;
    for (int lane = 0; lane < kGroupBytes; ++lane) {
      tables.prefix[i] |= static_cast<std::uint64_t>(86 * (trits % 3)) << (16 * lane);
      trits /= 3;
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::size_t DecodePlainGroups(std::string_view symbols, Extraction& run) {
  const auto* const text = reinterpret_cast<const unsigned char*>(symbols.data());
  const std::size_t wholeGroups = symbols.size() / kGroupSymbols;
  std::size_t group = 0;
  unsigned char bytes[kChunkGroups * kGroupBytes];
  for (;;) {
    const std::size_t chunkEnd = std::min(wholeGroups, group + kChunkGroups);
    const std::size_t chunkStart = group;
    std::uint32_t sum = 0;
    unsigned char* out = bytes;
    for (; group < chunkEnd; ++group) {
      const unsigned char* const s = text + group * kGroupSymbols;
      const std::uint64_t d0 = kTables.data[s[1]];
      const std::uint64_t d1 = kTables.data[s[2]];
      const std::uint64_t d2 = kTables.data[s[3]];
      const std::uint64_t d3 = kTables.data[s[4]];
      // Each lane is a byte: data value plus 86 times its trit. A lane above 255 is a byte out
      // of range or a flagged character: the group is left to the exact path.
      const std::uint64_t lanes = (d0 | d1 << 16 | d2 << 32 | d3 << 48) + kTables.prefix[s[0]];
      if ((lanes & kLaneHighBytes) != 0) {
        break;
      }
      out[0] = static_cast<unsigned char>(lanes);
      out[1] = static_cast<unsigned char>(lanes >> 16);
      out[2] = static_cast<unsigned char>(lanes >> 32);
      out[3] = static_cast<unsigned char>(lanes >> 48);
      out += kGroupBytes;
      sum += static_cast<std::uint32_t>(kTables.data[s[0]] + d0 + d1 + d2 + d3);
    }
    const std::size_t decoded = group - chunkStart;
    if (decoded > 0) {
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
