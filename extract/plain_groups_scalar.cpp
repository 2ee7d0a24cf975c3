// The scalar path: table look-ups in 64-bit words, for any processor, and for the ragged ends
// and irregular blocks the vector paths leave to it.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "extract/group_kernels.h"
#include "payload/format.h"

namespace tepimola::extract::scalar {

namespace {

using payload::InAlphabet;
using payload::kBase;
using payload::kGroupBytes;
using payload::kGroupSymbols;
using payload::kPrefixLimit;
using payload::SymbolValue;

constexpr std::uint64_t kNotPlain = 0x100;  // above any byte: marks a lane that must not pass
constexpr std::uint64_t kLaneHighBytes = 0xFF00FF00FF00FF00;

// Per character: as the j-th data symbol its value in 16-bit lane j (kNotPlain outside the
// alphabet); as a prefix the four trits times 86 in lanes 0 to 3, least significant first
// (kNotPlain in lane 0 outside the alphabet or for a value of 81 or more); and its symbol
// value modulo 256, for the checksum.
struct Tables {
  std::array<std::array<std::uint64_t, 256>, kGroupBytes> data{};
  std::array<std::uint64_t, 256> prefix{};
  std::array<std::uint8_t, 256> valueByte{};
};

constexpr Tables MakeTables() {
  Tables tables;
  for (int code = 0; code < 256; ++code) {
    const auto i = static_cast<std::size_t>(code);
    const auto character = static_cast<unsigned char>(code);
    const int value = SymbolValue(character);
    tables.valueByte[i] = static_cast<std::uint8_t>(value & 255);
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

std::size_t DecodePlainGroups(const unsigned char* symbols, std::size_t groups,
                              unsigned char* bytes) {
  for (std::size_t group = 0; group < groups; ++group) {
    const unsigned char* const s = symbols + group * kGroupSymbols;
    // Each lane is a byte: data value plus 86 times its trit. A lane above 255 is a byte out
    // of range or a flagged character: the group is left to the exact steps.
    const std::uint64_t lanes =
        kTables.prefix[s[0]] + (kTables.data[0][s[1]] | kTables.data[1][s[2]] |
                                kTables.data[2][s[3]] | kTables.data[3][s[4]]);
    if ((lanes & kLaneHighBytes) != 0) {
      return group;
    }
    StoreLanes(lanes, bytes + group * kGroupBytes);
  }
  return groups;
}

std::uint32_t StageSymbols(const char* text, std::size_t length, std::size_t /*size*/,
                           unsigned char* staged) {
  if (length == 0) {
    return 0;  // an empty text may have no address at all
  }
  std::memcpy(staged, text, length);
  // Four sums side by side, from the text: a look-up per character, none waiting on the one
  // before nor on the copy.
  std::array<std::uint32_t, 4> sums{};
  std::size_t i = 0;
  for (; length - i >= sums.size(); i += sums.size()) {
    for (std::size_t lane = 0; lane < sums.size(); ++lane) {
      sums[lane] += kTables.valueByte[static_cast<unsigned char>(text[i + lane])];
    }
  }
  for (; i < length; ++i) {
    sums[0] += kTables.valueByte[static_cast<unsigned char>(text[i])];
  }
  return sums[0] + sums[1] + sums[2] + sums[3];
}

std::size_t FindLineFeeds(const char* text, std::size_t size, std::uint32_t* at, std::size_t room) {
  std::size_t n = 0;
  for (std::size_t from = 0; n < room && from < size;) {
    const void* const feed = std::memchr(text + from, '\n', size - from);
    if (feed == nullptr) {
      break;
    }
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(feed) - text);
    at[n++] = static_cast<std::uint32_t>(offset);
    from = offset + 1;
  }
  return n;
}

}  // namespace tepimola::extract::scalar
